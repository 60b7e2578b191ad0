#include "documents/documentcommands.h"

#include "core/failure.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "documents/epubbook.h"
#include "documents/textencoding.h"
#include "platform/officesession.h"
#include "platform/pdftotext.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace korvo {

namespace {

constexpr qint32 kOpenTitle = 8;
constexpr qint32 kNothingToSave = 9;
constexpr qint32 kSaveTitle = 10;
constexpr qint32 kSaved = 11;

const char* const kOpenFilter =
    "(*.TXT,*.Doc,*.PDF,*.EPUB)|*.TXT;*.Doc;*.PDF;*.docx;*.docm;*.dot;*.dotx;*.odt;*.rtf;*.EPUB|"
    "(*.TXT)|*.TXT|(*.Doc)|*.Doc;*.docx;*.docm;*.dot;*.dotx;*.odt;*.rtf|(*.PDF)|*.PDF|"
    "(*.EPUB)|*.EPUB";

QString readConverted(const QString& path)
{
    TextEncoding encoding = TextEncoding::Detect;
    return ReadTextFile(path, encoding);
}

} // namespace

DocumentView::~DocumentView() = default;

int DocumentView::textLength() const
{
    return int(text().size());
}

QString DocumentView::textMid(int start, int length) const
{
    return text().mid(start, length);
}

DocumentCommands::DocumentCommands(DocumentView& view, RememberedFolders& folders,
                                   OfficeSession& office)
    : m_view(view), m_folders(folders), m_office(office)
{
}

DocumentCommands::Kind DocumentCommands::kindOf(const QString& path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return Kind::Pdf;
    if (extension == QLatin1String("epub"))
        return Kind::Epub;
    static const QStringList wordProcessor = {"doc", "docx", "docm", "dot", "dotx", "odt", "rtf"};
    if (wordProcessor.contains(extension))
        return Kind::WordProcessor;
    return Kind::PlainText;
}

QString DocumentCommands::readDocument(const QString& path, OfficeSession& office)
{
    const Kind kind = kindOf(path);
    if (kind == Kind::PlainText)
        return readConverted(path);
    if (kind == Kind::Epub)
        return EpubBook::textOf(path);

    // Converted text goes to a fresh folder of our own, never beside the document.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw Failure(
            75, QStringLiteral("Cannot create a temporary folder: %1").arg(scratch.errorString()));
    const QString output = scratch.filePath(QStringLiteral("document.txt"));
    if (kind == Kind::Pdf)
        PdfToText().convert(path, output);
    else
        office.convertToText(path, output);
    return readConverted(output);
}

void DocumentCommands::Open()
{
    const QString path =
        Module1::ShowOpen(m_view.window(), QString::fromLatin1(kOpenFilter),
                          LoadMessage(languageIndex, kOpenTitle), QString(), m_folders.open)
            .trimmed();
    if (path.isEmpty())
        return;

    // Each step runs even when an earlier one failed.
    const auto step = [this](const std::function<void()>& action) {
        runGuarded(m_view.window(), Dialogs::Icon::Information, action);
    };
    step([&] { m_view.clearNoteLink(); });
    step([&] { m_folders.open = Module1::folderOf(path); });
    QString text;
    bool stopped = false;
    step([&] {
        // A conversion takes a while: the window stays painted, shows it is busy and takes no
        // second command meanwhile.
        std::optional<LongOperation> busy;
        if (kindOf(path) != Kind::PlainText)
            busy.emplace();
        try {
            text = readDocument(path, m_office);
        } catch (const OperationStopped&) {
            stopped = true;
        }
    });
    // The program is closing: the text area keeps what it had.
    if (stopped)
        return;
    step([&] { m_view.setText(text); });
    step([&] { m_view.hideNoteMarker(); });
    step([&] { m_view.cancelReading(); });
}

void DocumentCommands::Save()
{
    // A book is written piece by piece from the text area.
    const int length = m_view.textLength();
    if (length == 0) {
        dialogs().message(m_view.window(), LoadMessage(languageIndex, kNothingToSave),
                          Dialogs::Icon::Information);
        return;
    }
    const QString path = Module1::ShowSave(m_view.window(), QStringLiteral("(*.txt)|*.txt"),
                                           LoadMessage(languageIndex, kSaveTitle),
                                           QStringLiteral("Untitled"), m_folders.save);
    if (path.isEmpty())
        return;
    m_folders.save = Module1::folderOf(path);
    if (!runGuarded(m_view.window(), Dialogs::Icon::Critical, [&] {
            SaveTextWithCharset(
                path, length,
                [this](qsizetype from, qsizetype count) {
                    return m_view.textMid(int(from), int(count));
                },
                QStringLiteral("UTF-8"));
        }))
        return;
    dialogs().message(m_view.window(), LoadMessage(languageIndex, kSaved),
                      Dialogs::Icon::Information);
}

QString DocumentCommands::shownForm(const QString& text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    shown.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    shown.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return shown;
}

} // namespace korvo
