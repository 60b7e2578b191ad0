#include "platform/officesession.h"

#include "core/failure.h"
#include "platform/officeconnection.h"
#include "platform/officedocument.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace korvo {

namespace {

// Far beyond the 20-90 ms a document takes, so only a hang reaches it.
constexpr int kDefaultTimeLimitMs = 120000;

QByteArray headOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

// The office reads any file it does not recognise with its plain-text filter, so random bytes
// behind a document's name would come back as a page of garbage. Text has no control codes beyond
// line and page breaks; UTF-16 and UTF-32 texts start with a byte order mark.
bool holdsBinaryData(const QByteArray& head)
{
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") ||
        head.startsWith(QByteArray("\x00\x00\xFE\xFF", 4)))
        return false;
    qsizetype controls = 0;
    for (const char byte : head) {
        const auto code = static_cast<unsigned char>(byte);
        if (code == 0)
            return true;
        if (code < 0x20 && (code < 0x09 || code > 0x0D) && code != 0x1A && code != 0x1B)
            ++controls;
    }
    return controls * 100 > head.size();
}

// Binary word-processor files start with one of these: compound files (.doc, .dot), zip
// packages (.docx, .odt), early Word and WordPerfect.
bool hasDocumentSignature(const QByteArray& head)
{
    static const QByteArray signatures[] = {
        QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
        QByteArray("PK\x03\x04", 4),
        QByteArray("\x31\xBE\x00\x00", 4),
        QByteArray("\xDB\xA5\x2D\x00", 4),
        QByteArray("\xFF\x57\x50\x43", 4),
    };
    for (const QByteArray& signature : signatures) {
        if (head.startsWith(signature))
            return true;
    }
    return false;
}

Failure unknownKind(const QString& documentPath)
{
    return Failure(FailureNumber::kComponentFailure,
                   QStringLiteral("Cannot open %1: LibreOffice does not know this kind of file.")
                       .arg(QDir::toNativeSeparators(documentPath)));
}

bool isPlainTextFilter(const QString& filter)
{
    return filter == QLatin1String("Text") || filter == QLatin1String("Text (encoded)");
}

} // namespace

OfficeSession::OfficeSession() : OfficeSession(defaultProgram()) {}

OfficeSession::OfficeSession(const QString& program)
    : m_connection(std::make_unique<OfficeConnection>(program)), m_timeLimitMs(kDefaultTimeLimitMs)
{
}

OfficeSession::~OfficeSession() = default;

QString OfficeSession::defaultProgram()
{
    const QString chosen = qEnvironmentVariable("KORVO_SOFFICE");
    if (!chosen.isEmpty())
        return chosen;
    const QString found = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (!found.isEmpty())
        return found;
    return QStringLiteral(KORVO_OFFICE_PROGRAM_DIR "/soffice");
}

void OfficeSession::warmUp()
{
    m_connection->startInBackground();
}

void OfficeSession::shutDown()
{
    m_connection->shutDown();
}

void OfficeSession::convertToText(const QString& documentPath, const QString& outputPath)
{
    storeCopy(documentPath, outputPath, QStringLiteral("Text (encoded)"),
              QStringLiteral("UTF8,CRLF,,,false"));
}

void OfficeSession::storeCopy(const QString& documentPath, const QString& outputPath,
                              const QString& filterName, const QString& filterOptions,
                              const QString& password)
{
    // Random bytes are refused before the office spends seconds reading them as text.
    const QByteArray head = headOf(documentPath);
    const bool binary = holdsBinaryData(head);
    if (binary && !hasDocumentSignature(head))
        throw unknownKind(documentPath);
    m_connection->run(
        [&](const css::uno::Reference<css::frame::XDesktop2>& desktop) {
            OfficeDocument document(desktop, documentPath, OfficeDocument::Access::ReadOnly);
            if (binary && isPlainTextFilter(document.importFilter()))
                throw unknownKind(documentPath);
            document.storeCopy(outputPath, filterName, filterOptions, password);
            document.close();
        },
        m_timeLimitMs);
}

void OfficeSession::setTimeLimit(int milliseconds)
{
    m_timeLimitMs = milliseconds;
}

qint64 OfficeSession::processId() const
{
    return m_connection->processId();
}

OfficeConnection& OfficeSession::connection()
{
    return *m_connection;
}

} // namespace korvo
