#include "core/failure.h"
#include "export/workers/piecebufferpool.h"
#include "export/workers/renderreplyreader.h"
#include "export/workers/rendersoundstream.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace korvo;

namespace {

// A pipe whose reading end never blocks, large enough for what a test writes before reading.
struct Pipe
{
    Pipe()
    {
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    }
    ~Pipe()
    {
        closeWrite();
        ::close(ends[0]);
    }
    void write(const QByteArray& bytes)
    {
        ASSERT_EQ(::write(ends[1], bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    QByteArray readAll()
    {
        QByteArray all;
        char buffer[65536];
        for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            all.append(buffer, got);
        return all;
    }
    void closeWrite()
    {
        if (ends[1] >= 0)
            ::close(ends[1]);
        ends[1] = -1;
    }
    int ends[2] = {-1, -1};
};

QVector<qint16> ramp(qsizetype count, int start)
{
    QVector<qint16> samples(count);
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = qint16((start + i * 7) % 65536 - 32768);
    return samples;
}

QVector<qint16> samplesOf(const RenderReply& reply)
{
    return QVector<qint16>(reply.samples(), reply.samples() + reply.sampleCount);
}

QByteArray hello()
{
    RenderHello hello;
    hello.processId = 4242;
    return renderFrame(hello);
}

QByteArray stretch(quint32 piece, qint32 rate, const QVector<qint16>& samples)
{
    return renderSoundHead({piece, rate}, samples.size()) +
           QByteArray(reinterpret_cast<const char*>(samples.constData()),
                      samples.size() * qsizetype(sizeof(qint16)));
}

QByteArray end(quint32 piece, const QString& failure = {})
{
    RenderEnd end;
    end.piece = piece;
    end.failure = failure;
    end.failureNumber = failure.isEmpty() ? 0 : 17;
    return renderFrame(end);
}

} // namespace

// What a worker's voice speaks reaches the export piece by piece with every sample, however the
// engine handed it over (in stretches longer than the worker's buffer too) and however the
// pipe cuts it up on the way: a few bytes at a time, with frames cut anywhere, or whole.
TEST(RenderReplyReader, PiecesComeTogetherFromStretchesCutAnywhere)
{
    ::signal(SIGPIPE, SIG_IGN);
    // What the worker's voice hands over: piece 3 in odd chunks, one of them longer than a
    // stretch, piece 4 silent, piece 5 failing part-way.
    const QVector<qint16> piece3 = ramp(1000, 1) +
                                   ramp(RenderSoundStream::kStretchSamples + 4464, 2) + ramp(5, 3) +
                                   ramp(RenderSoundStream::kStretchSamples, 4) + ramp(77, 5);
    const QVector<qint16> piece5 = ramp(100, 6);
    QByteArray said;
    {
        Pipe worker;
        worker.write(hello());
        RenderSoundStream sound(worker.ends[1]);
        sound.startPiece(3);
        qsizetype at = 0;
        for (const qsizetype chunk :
             {qsizetype(1000), RenderSoundStream::kStretchSamples + 4464, qsizetype(5),
              RenderSoundStream::kStretchSamples, qsizetype(77)}) {
            sound.writeSamples(piece3.constData() + at, chunk, 22050);
            at += chunk;
            EXPECT_EQ(sound.Seek(0, 1), at * 2);
        }
        EXPECT_TRUE(sound.endPiece({3, 0, {}}));
        sound.startPiece(4);
        EXPECT_TRUE(sound.endPiece({4, 0, {}}));
        sound.startPiece(5);
        sound.writeSamples(piece5.constData(), piece5.size(), 16000);
        // A piece keeps one rate.
        EXPECT_THROW(sound.writeSamples(piece5.constData(), 10, 22050), Failure);
        EXPECT_TRUE(sound.endPiece({5, 3, QStringLiteral("The voice broke.")}));
        said = worker.readAll();
    }

    for (const qsizetype cut : {qsizetype(7), qsizetype(4093), said.size()}) {
        SCOPED_TRACE(cut);
        PieceBufferPool pool;
        RenderReplyReader reader(pool);
        Pipe pipe;
        std::vector<RenderReply> replies;
        for (qsizetype at = 0; at < said.size(); at += cut) {
            pipe.write(said.mid(at, cut));
            ASSERT_EQ(reader.read(pipe.ends[0]), RenderReplyReader::Status::Open);
            while (reader.hasReply())
                replies.push_back(reader.takeReply());
        }
        pipe.closeWrite();
        EXPECT_EQ(reader.read(pipe.ends[0]), RenderReplyReader::Status::Ended);
        ASSERT_TRUE(reader.hello());
        EXPECT_EQ(reader.hello()->processId, 4242);
        ASSERT_EQ(replies.size(), size_t(3));
        EXPECT_EQ(replies[0].piece, 3u);
        EXPECT_EQ(replies[0].sampleRate, 22050);
        EXPECT_TRUE(replies[0].failure.isEmpty());
        EXPECT_TRUE(samplesOf(replies[0]) == piece3);
        EXPECT_EQ(replies[1].piece, 4u);
        EXPECT_EQ(replies[1].sampleCount, 0);
        EXPECT_TRUE(replies[1].failure.isEmpty());
        EXPECT_EQ(replies[2].piece, 5u);
        EXPECT_EQ(replies[2].failure, QStringLiteral("The voice broke."));
        EXPECT_EQ(replies[2].failureNumber, 3);
        EXPECT_EQ(replies[2].sampleCount, 0);
    }
}

// Anything but the protocol, in its order, is refused.
TEST(RenderReplyReader, WhatIsNotTheProtocolIsRefused)
{
    const QVector<qint16> some = ramp(8, 0);
    QByteArray odd = stretch(1, 22050, some);
    odd.chop(1);
    odd[0] = char(odd[0] - 1); // its length says so too
    QByteArray unknown = end(1);
    unknown[kRenderFrameHeader] = char(9);
    const struct
    {
        const char* name;
        QByteArray said;
    } cases[] = {
        {"a stretch before the hello", stretch(1, 22050, some)},
        {"an end before the hello", end(1)},
        {"a second hello", hello() + hello()},
        {"another piece's stretch part-way",
         hello() + stretch(1, 22050, some) + stretch(2, 22050, some)},
        {"another rate part-way", hello() + stretch(1, 22050, some) + stretch(1, 16000, some)},
        {"another piece's end", hello() + stretch(1, 22050, some) + end(2)},
        {"half a sample", hello() + odd},
        {"an unknown message", hello() + unknown},
        {"a length beyond belief", hello() + QByteArray("\xff\xff\xff\xff", 4)},
        {"a batch", hello() + renderFrame(RenderBatch())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PieceBufferPool pool;
        RenderReplyReader reader(pool);
        Pipe pipe;
        pipe.write(c.said);
        EXPECT_EQ(reader.read(pipe.ends[0]), RenderReplyReader::Status::Damaged);
        EXPECT_FALSE(reader.hasReply());
    }
}

// The memory a piece was read into, given back, takes the next piece: after the first batches
// the export writes into no fresh memory. A buffer still in use elsewhere is not taken back.
TEST(RenderReplyReader, PiecesAreReadIntoTheMemoryOfPiecesWritten)
{
    PieceBufferPool pool;
    RenderReplyReader reader(pool);
    Pipe pipe;
    pipe.write(hello() + stretch(0, 22050, ramp(30000, 0)) + end(0));
    reader.read(pipe.ends[0]);
    ASSERT_TRUE(reader.hasReply());
    RenderReply first = reader.takeReply();
    const char* memory = first.payload.constData();
    pool.give(std::move(first.payload));

    pipe.write(stretch(1, 22050, ramp(20000, 1)) + stretch(1, 22050, ramp(9000, 2)) + end(1));
    reader.read(pipe.ends[0]);
    ASSERT_TRUE(reader.hasReply());
    RenderReply second = reader.takeReply();
    EXPECT_EQ(second.payload.constData(), memory);
    EXPECT_TRUE(samplesOf(second) == ramp(20000, 1) + ramp(9000, 2));

    const QByteArray stillHeld = second.payload;
    pool.give(std::move(second.payload));
    EXPECT_TRUE(pool.take().isNull());
}

// A worker whose export has gone stops speaking: the voice is told as soon as it hands over
// sound, and the piece's end is not taken.
TEST(RenderSoundStream, AGoneExportStopsTheSpeaking)
{
    ::signal(SIGPIPE, SIG_IGN);
    Pipe pipe;
    RenderSoundStream sound(pipe.ends[1]);
    ::close(pipe.ends[0]);
    pipe.ends[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    sound.startPiece(0);
    const QVector<qint16> full = ramp(RenderSoundStream::kStretchSamples, 0);
    EXPECT_TRUE(sound.isOpen());
    EXPECT_THROW(sound.writeSamples(full.constData(), full.size(), 22050), Failure);
    EXPECT_FALSE(sound.isOpen());
    EXPECT_FALSE(sound.endPiece({0, 0, {}}));
}
