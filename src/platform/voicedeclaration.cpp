/*
 * Reads a voice declaration of "key = value" lines (name, languages, command, output). It checks
 * each value and the command's placeholders and builds a VoiceDeclaration. Each problem comes back
 * as text naming the file and line. splitCommand() breaks the command into arguments the way a
 * shell would. When speaking, program() finds the executable and arguments() fills each argument's
 * placeholders from Settings. Because read() has checked each argument, filled() can count on each
 * "{" closing with a known name.
 */
#include "platform/voicedeclaration.h"

#include "core/fs.h"
#include "platform/speechscale.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace korvo {

namespace {

// Longest name accepted, in UTF-16 units.
constexpr int kLongestName = 80;
// Bounds for the N of "stdout-raw:N", in samples per second.
constexpr int kLowestRawRate = 8000;
constexpr int kHighestRawRate = 192000;

const QString kName = QStringLiteral("name");
const QString kLanguages = QStringLiteral("languages");
const QString kCommand = QStringLiteral("command");
const QString kOutput = QStringLiteral("output");
// The placeholder shares its text with the output key but names the file the command writes to.
const QString kOutputPlaceholder = QStringLiteral("output");
const QString kRawPrefix = QStringLiteral("stdout-raw:");

const QStringList& placeholders()
{
    static const QStringList names = {kOutputPlaceholder, QStringLiteral("rate"),
                                      QStringLiteral("stretch"), QStringLiteral("pitch"),
                                      QStringLiteral("pitchfactor")};
    return names;
}

// The placeholders an argument holds, in order; nothing, with why, for a stray brace or an
// unknown name.
std::optional<QStringList> placeholdersIn(const QString& argument, QString& problem)
{
    QStringList found;
    // Doubled braces stand for one literal brace; any other brace must start or end a placeholder.
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        const bool doubled = i + 1 < argument.size() && argument.at(i + 1) == c;
        if ((c == u'{' || c == u'}') && doubled) {
            ++i;
            continue;
        }
        if (c == u'}') {
            problem = QStringLiteral("a \"}\" that closes nothing in \"%1\" (write }} for a brace)")
                          .arg(argument);
            return std::nullopt;
        }
        if (c != u'{')
            continue;
        // The name runs to the next "}", so "{a{b}" names "a{b", which is then refused as unknown.
        const qsizetype close = argument.indexOf(u'}', i + 1);
        if (close < 0) {
            problem =
                QStringLiteral("a \"{\" that is never closed in \"%1\" (write {{ for a brace)")
                    .arg(argument);
            return std::nullopt;
        }
        const QString name = argument.mid(i + 1, close - i - 1);
        if (!placeholders().contains(name)) {
            problem = QStringLiteral("the placeholder {%1} is unknown (known are {output}, "
                                     "{rate}, {stretch}, {pitch} and {pitchfactor}; the text "
                                     "always goes to the program's standard input)")
                          .arg(name);
            return std::nullopt;
        }
        // A placeholder may occur more than once; each occurrence is listed.
        found.append(name);
        // The loop's increment then moves past the closing brace.
        i = close;
    }
    return found;
}

// Applies the same escaping as placeholdersIn(), so both read an argument alike: "{{" and "}}"
// become single braces and each known name its value.
QString filled(const QString& argument, const VoiceDeclaration::Settings& settings)
{
    QString result;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument.at(i);
        if ((c == u'{' || c == u'}') && i + 1 < argument.size() && argument.at(i + 1) == c) {
            result += c;
            ++i;
            continue;
        }
        if (c != u'{') {
            result += c;
            continue;
        }
        const qsizetype close = argument.indexOf(u'}', i + 1);
        const QString name = argument.mid(i + 1, close - i - 1);
        if (name == kOutputPlaceholder)
            result += settings.outputFile;
        else if (name == QLatin1String("rate"))
            result += QString::number(settings.wordsPerMinute);
        else if (name == QLatin1String("stretch"))
            result += QString::number(SpeechScale::lengthFactor(settings.wordsPerMinute), 'f', 2);
        else if (name == QLatin1String("pitch"))
            result += QString::number(settings.pitch);
        else
            result += QString::number(SpeechScale::pitchFactor(settings.pitch), 'f', 2);
        i = close;
    }
    return result;
}

bool validName(const QString& name, QString& problem)
{
    if (name.isEmpty()) {
        problem = QStringLiteral("the name is empty");
        return false;
    }
    if (name.size() > kLongestName) {
        problem = QStringLiteral("the name is longer than %1 characters").arg(kLongestName);
        return false;
    }
    for (const QChar c : name) {
        // A backslash or any control character refuses the name.
        if (c == u'\\' || c.category() == QChar::Other_Control) {
            problem = QStringLiteral("the name may hold neither \"\\\" nor control characters");
            return false;
        }
    }
    return true;
}

std::optional<QStringList> languagesOf(const QString& value, QString& problem)
{
    // Two or three letters, then any number of subtags of one to eight letters or digits, joined
    // by "-" or "_".
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{2,3}([-_][A-Za-z0-9]{1,8})*$"));
    QStringList languages;
    // Commas and whitespace both separate, so "en_US, en" gives "en_US" and "en".
    for (const QString& part :
         value.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        if (!code.match(part).hasMatch()) {
            problem =
                QStringLiteral("\"%1\" is not a language code such as en-us, zh or cmn").arg(part);
            return std::nullopt;
        }
        // Stored lower case with hyphens: "en_US" becomes "en-us".
        languages.append(part.toLower().replace(u'_', u'-'));
    }
    if (languages.isEmpty()) {
        problem = QStringLiteral("no language is given");
        return std::nullopt;
    }
    return languages;
}

} // namespace

// Splits like a shell, without expansion. Spaces and tabs separate arguments. Outside quotes a
// backslash takes the next character literally. Single quotes keep everything. Inside double
// quotes a backslash escapes only " ` $ and \. For example: say -v "Amy \"x\"" 'a b' gives say,
// -v, Amy "x", and a b.
std::optional<QStringList> VoiceDeclaration::splitCommand(const QString& command, QString& problem)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < command.size(); ++i) {
        const QChar c = command.at(i);
        if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        // Any non-blank character starts an argument, so a bare "" gives an empty argument.
        inArgument = true;
        // A backslash at the very end has nothing to escape and is kept as itself by the last
        // branch.
        if (c == u'\\' && i + 1 < command.size()) {
            current += command.at(++i);
        } else if (c == u'"' || c == u'\'') {
            const qsizetype open = i;
            // The loop stops on the closing quote, which the outer increment then skips.
            for (++i; i < command.size() && command.at(i) != c; ++i) {
                static const QString escaped = QStringLiteral("\"`$\\");
                if (c == u'"' && command.at(i) == u'\\' && i + 1 < command.size() &&
                    escaped.contains(command.at(i + 1)))
                    ++i;
                current += command.at(i);
            }
            // Reported as a 1-based position in the command's value.
            if (i >= command.size()) {
                problem = QStringLiteral("the quote %1 at character %2 is never closed")
                              .arg(c)
                              .arg(open + 1);
                return std::nullopt;
            }
        } else {
            current += c;
        }
    }
    if (inArgument)
        arguments.append(current);
    // A value of only blanks gives no argument.
    if (arguments.isEmpty()) {
        problem = QStringLiteral("the command is empty");
        return std::nullopt;
    }
    return arguments;
}

std::optional<VoiceDeclaration> VoiceDeclaration::read(const QString& path, const QByteArray& text,
                                                       QString& problem)
{
    const QString shown = Fs::shown(path);
    const auto fail = [&](int line, const QString& why) -> std::optional<VoiceDeclaration> {
        problem = line > 0 ? QStringLiteral("%1, line %2: %3").arg(shown).arg(line).arg(why)
                           : QStringLiteral("%1: %2").arg(shown, why);
        return std::nullopt;
    };
    VoiceDeclaration declaration;
    declaration.path = path;
    QHash<QString, int> seen;
    QString why;
    // Split on "\n" only; trimming below removes the "\r" of CRLF lines.
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (int index = 0; index < lines.size(); ++index) {
        const int line = index + 1;
        const QString content = lines.at(index).trimmed();
        // "#" starts a comment only at the start of a trimmed line; elsewhere it is part of the
        // value.
        if (content.isEmpty() || content.startsWith(u'#'))
            continue;
        // Only the first "=" splits, so a value may itself hold "=".
        const qsizetype equals = content.indexOf(u'=');
        if (equals < 0)
            return fail(line, QStringLiteral("\"key = value\" expected"));
        const QString key = content.left(equals).trimmed();
        const QString value = content.mid(equals + 1).trimmed();
        if (!QStringList{kName, kLanguages, kCommand, kOutput}.contains(key))
            return fail(line, QStringLiteral("the key \"%1\" is unknown (the keys are name, "
                                             "languages, command and output)")
                                  .arg(key));
        if (seen.contains(key))
            return fail(line, QStringLiteral("\"%1\" is given a second time (first on line %2)")
                                  .arg(key)
                                  .arg(seen.value(key)));
        // The line of each key is kept, for the duplicate message and so later command errors
        // point at the command's line.
        seen.insert(key, line);
        if (key == kName) {
            if (!validName(value, why))
                return fail(line, why);
            declaration.name = value;
        } else if (key == kLanguages) {
            const std::optional<QStringList> languages = languagesOf(value, why);
            if (!languages)
                return fail(line, why);
            declaration.languages = *languages;
        } else if (key == kCommand) {
            const std::optional<QStringList> command = splitCommand(value, why);
            if (!command)
                return fail(line, why);
            for (const QString& argument : *command) {
                // Every argument is checked here, which lets the output check below use
                // placeholdersIn() without testing for failure.
                if (!placeholdersIn(argument, why))
                    return fail(line, why);
            }
            declaration.command = *command;
        } else if (value == QLatin1String("stdout-wav")) {
            declaration.output = Output::StandardOutputWav;
        } else if (value == QLatin1String("file")) {
            declaration.output = Output::File;
        } else if (value.startsWith(kRawPrefix)) {
            bool number = false;
            // "stdout-raw:22050" gives 22050; trailing text makes toInt fail.
            const int rate = value.mid(kRawPrefix.size()).toInt(&number);
            if (!number || rate < kLowestRawRate || rate > kHighestRawRate)
                return fail(line, QStringLiteral("the sample rate of \"%1\" is not a number "
                                                 "from %2 to %3")
                                      .arg(value)
                                      .arg(kLowestRawRate)
                                      .arg(kHighestRawRate));
            declaration.output = Output::StandardOutputRaw;
            declaration.rawSampleRate = rate;
        } else {
            return fail(line, QStringLiteral("the output \"%1\" is unknown (it is stdout-wav, "
                                             "stdout-raw:RATE or file)")
                                  .arg(value));
        }
    }
    // output may be left out and then keeps the value a VoiceDeclaration starts with.
    for (const QString& key : {kName, kLanguages, kCommand}) {
        if (!seen.contains(key))
            return fail(0, QStringLiteral("\"%1\" is missing").arg(key));
    }
    // Where the audio goes and where the command says it goes must agree.
    bool namesOutput = false;
    // The program name is left out here and checked on its own below; splitCommand() refuses an
    // empty command, so first() exists.
    for (const QString& argument : declaration.command.mid(1))
        namesOutput = namesOutput || placeholdersIn(argument, why)->contains(kOutputPlaceholder);
    // Any "{" in the program name is refused, even a doubled one.
    if (declaration.command.first().contains(u'{'))
        return fail(seen.value(kCommand), QStringLiteral("the program's name cannot hold a "
                                                         "placeholder"));
    if (declaration.output == Output::File && !namesOutput)
        return fail(seen.value(kCommand),
                    QStringLiteral("with output = file the command must say where the audio goes "
                                   "with {output}"));
    if (declaration.output != Output::File && namesOutput)
        return fail(seen.value(kCommand),
                    QStringLiteral("{output} is only for output = file; here the audio comes "
                                   "on standard output"));
    return declaration;
}

QString VoiceDeclaration::workingFolder() const
{
    return QFileInfo(path).absolutePath();
}

QString VoiceDeclaration::program(QString& problem) const
{
    const QString& name = command.first();
    QString found;
    // A name with "/" is taken relative to the declaration's folder, or as it stands if absolute;
    // a bare name is looked up on PATH.
    if (name.contains(u'/')) {
        const QFileInfo file(QDir(workingFolder()).absoluteFilePath(name));
        // It must be a regular file that may be executed.
        if (file.isFile() && file.isExecutable())
            found = file.absoluteFilePath();
    } else {
        found = QStandardPaths::findExecutable(name);
    }
    // On failure the result is empty and problem says why.
    if (found.isEmpty())
        problem = QStringLiteral("%1: the program \"%2\" is not there (not installed, not on "
                                 "PATH or not executable)")
                      .arg(Fs::shown(path), name);
    return found;
}

QStringList VoiceDeclaration::arguments(const Settings& settings) const
{
    QStringList result;
    // The program name is not among the arguments; each argument is filled on its own.
    for (const QString& argument : command.mid(1))
        result.append(filled(argument, settings));
    return result;
}

} // namespace korvo
