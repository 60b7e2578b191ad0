// EPUB books of any content: the bytes as an (X)HTML document and as a whole book file.
#include "core/failure.h"
#include "documents/epubbook.h"
#include "documents/xhtmltext.h"
#include "fuzzinput.h"

using namespace korvo;
using korvo::fuzz::check;

// A document that is not well formed must report a positive fault line, and the text must keep
// what it held, gaining only trimmed, non-empty lines that each end with a break.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    QString text = QStringLiteral("kept\n");
    const XhtmlText reader(bytes, text);
    check(reader.isWellFormed() || reader.faultLine() > 0, "a fault has its line");
    check(text.startsWith(QStringLiteral("kept\n")), "what the text held stays");
    check(text.endsWith(QLatin1Char('\n')), "every line ends with its break");
    check(!text.contains(QStringLiteral("\n\n")), "no empty lines");
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        check(line == line.trimmed(), "lines are trimmed");

    // The same bytes are then read as a whole book; if no file can be written, the book check is
    // skipped.
    const QString path = korvo::fuzz::inputFile(bytes, QStringLiteral("input.epub"));
    if (path.isEmpty())
        return 0;
    try {
        // Only a Failure numbered from kNotZip to kUnreadable may come out; any other number
        // aborts through check, and any other exception stops the run.
        EpubBook::textOf(path);
    } catch (const Failure& failure) {
        check(failure.number() >= EpubBook::kNotZip && failure.number() <= EpubBook::kUnreadable,
              "a refused book says why");
    }
    return 0;
}
