#include "export/workers/renderworker.h"

#include "export/workers/rendersoundstream.h"

#include "core/failure.h"
#include "platform/combinedengine.h"
#include "platform/espeakengine.h"
#include "platform/fliteengine.h"
#include "platform/silentsoundoutput.h"
#include "platform/soundsystem.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvo {

namespace {

constexpr int kExitBrokenInput = 2;
constexpr int kExitOrphan = 3;
constexpr int kExitNoChild = 4;
constexpr int kPipeBytes = 1 << 20;
constexpr int kKeptHeapBytes = 32 << 20;

// A worker speaks only into memory; a sound card is never asked for.
class NoSound : public SoundSystem
{
public:
    std::unique_ptr<SoundOutput> createOutput(int sampleRate, int, bool paused) override
    {
        return std::make_unique<SilentSoundOutput>(sampleRate, paused);
    }
};

// False at the end of input (or an error); a frame cut short counts as that too.
bool readExactly(int descriptor, char* into, qsizetype size)
{
    while (size > 0) {
        const ssize_t got = ::read(descriptor, into, size_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        size -= got;
    }
    return true;
}

bool writeAll(int descriptor, QByteArray bytes)
{
    iovec part{bytes.data(), size_t(bytes.size())};
    return writeToPipe(descriptor, &part, 1);
}

} // namespace

bool isRenderWorker(int argc, char* argv[])
{
    return argc >= 2 && std::strcmp(argv[1], kRenderWorkerArgument) == 0;
}

namespace {

// The child of a worker: speaks one batch and ends.
int speakBatch(const RenderBatch& batch, int output)
{
    RenderSoundStream sound(output);
    RenderWorker worker(sound);
    for (qsizetype i = 0; i < batch.pieces.size(); ++i) {
        const quint32 piece = batch.firstPiece + quint32(i);
        sound.startPiece(piece);
        // The export is gone.
        if (!sound.endPiece(worker.speak(piece, batch.pieces[i])))
            return 0;
    }
    return 0;
}

// Its own parent is still the one it was started by; it dies with it from now on.
bool stillChildOf(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return ::getppid() == parent;
}

} // namespace

int runRenderWorker(int argc, char* argv[])
{
    // The worker dies with the export's process, also when that is killed; a parent that died
    // before this line left it to another process already.
    const long parent = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (parent <= 0 || !stillChildOf(pid_t(parent)))
        return kExitOrphan;
    // A closed pipe is an error of write(), not the end of the process.
    ::signal(SIGPIPE, SIG_IGN);
    // Fewer, larger writes of the sound to the export.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kPipeBytes);
    // Once here rather than in every child: neither speaks nor starts a thread, so the children
    // start alike.
    EspeakEngine::startAhead();
    FliteEngine::startAhead();
    // A child speaks one text after the other into the pipe: its sound has no reason to cross
    // between threads on the way.
    EspeakEngine::speakOnCallingThread();
    // The sound of a sentence is held a moment and let go, again and again: the heap keeps
    // that memory rather than handing it back and faulting it in anew. Memory first written
    // costs a page fault a page, and a child's memory is all new to it.
    ::mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
    ::mallopt(M_MMAP_THRESHOLD, kKeptHeapBytes);
    int arguments = 1;
    QCoreApplication application(arguments, argv);
    RenderHello hello;
    hello.processId = ::getpid();
    if (!writeAll(STDOUT_FILENO, renderFrame(hello)))
        return 0;
    const pid_t self = ::getpid();
    char header[kRenderFrameHeader];
    QByteArray payload;
    for (;;) {
        // The export closes the pipe when it is done with this worker.
        if (!readExactly(STDIN_FILENO, header, kRenderFrameHeader))
            return 0;
        const std::optional<quint32> length = renderFrameLength(header);
        if (!length)
            return kExitBrokenInput;
        payload.resize(qsizetype(*length));
        if (!readExactly(STDIN_FILENO, payload.data(), payload.size()))
            return kExitBrokenInput;
        const std::optional<RenderBatch> batch = readRenderBatch(payload);
        if (!batch)
            return kExitBrokenInput;
        // This process never speaks itself: nothing of espeak-ng's state is made here, so every
        // child starts from the same.
        const pid_t child = ::fork();
        if (child < 0)
            return kExitNoChild;
        if (child == 0)
            ::_exit(stillChildOf(self) ? speakBatch(*batch, STDOUT_FILENO) : kExitOrphan);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFSIGNALED(status))
            return 128 + WTERMSIG(status);
        if (WEXITSTATUS(status) != 0)
            return WEXITSTATUS(status);
    }
}

RenderWorker::RenderWorker(SpeechSink& sound) : m_noSound(std::make_unique<NoSound>())
{
    m_voice = std::make_unique<SpeechVoice>(CombinedEngine::instance(), *m_noSound);
    m_voice->setAudioOutputStream(&sound);
}

RenderWorker::~RenderWorker() = default;

const SpeechVoiceToken* RenderWorker::token(const QString& voiceId)
{
    if (!m_tokensRead) {
        m_tokens = m_voice->GetVoices();
        m_tokensRead = true;
    }
    for (const SpeechVoiceToken& token : std::as_const(m_tokens)) {
        if (token.Id == voiceId)
            return &token;
    }
    return nullptr;
}

RenderEnd RenderWorker::speak(quint32 piece, const RenderRequest& request)
{
    RenderEnd reply;
    reply.piece = piece;
    bool failed = true;
    try {
        const SpeechVoiceToken* voice = token(request.voice.voiceId);
        if (!voice)
            throw Failure(
                FailureNumber::kVoiceNotInstalled,
                QStringLiteral("The voice \"%1\" is not installed.").arg(request.voice.voiceId));
        if (m_voice->Voice() != *voice)
            m_voice->setVoice(*voice);
        m_voice->setRate(request.voice.rate);
        m_voice->setVolume(request.voice.volume);
        m_voice->Speak(request.text, SpeechVoice::SVSFlagsAsync | SpeechVoice::SVSFIsXML);
        m_voice->WaitUntilDone(-1);
        failed = false;
    } catch (const Failure& failure) {
        reply.failureNumber = failure.number();
        reply.failure = failure.description();
    } catch (const std::exception& error) {
        reply.failure = describeFailure(error);
    }
    // A failure without a description still has to read as one.
    if (failed && reply.failure.isEmpty())
        reply.failure = QStringLiteral("The speech engine failed.");
    return reply;
}

} // namespace korvo
