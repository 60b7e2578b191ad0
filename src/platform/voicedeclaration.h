#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace korvo {

// A voice the user declared in a small text file: a speech program of theirs, run once per
// piece of text with the text on its standard input. The file holds "key = value" lines
// ("#" starts a comment):
//
//   name = EN_US_Piper_Amy
//   languages = en-us
//   command = piper --model en_US-amy-medium.onnx --length_scale {stretch} --output_raw
//   output = stdout-raw:22050
//
// The command is split into arguments as a desktop entry's Exec key is, never by a shell:
// spaces separate, double quotes group (with \" \\ \$ \` inside), single quotes group
// literally. Placeholders inside arguments: {output} (the file the audio goes to, with output
// = file), {rate} (words per minute, 175 normal), {stretch} (the length of the speech, 1.00
// normal), {pitch} (0 to 100, 50 normal), {pitchfactor} (1.00 normal); {{ and }} are braces.
struct VoiceDeclaration
{
    enum class Output { StandardOutputWav, StandardOutputRaw, File };

    // What a piece is spoken with.
    struct Settings
    {
        int wordsPerMinute = 175;
        int pitch = 50; // 0..100
        QString outputFile;
    };

    QString path;
    QString name;
    QStringList languages; // lower case, "-" between the parts, best first
    // As written: the program first; placeholders not yet filled in.
    QStringList command;
    Output output = Output::StandardOutputWav;
    int rawSampleRate = 0; // StandardOutputRaw

    // The file's keys, read strictly: nothing when the text is not a declaration, with why,
    // naming the file and the line, in problem.
    static std::optional<VoiceDeclaration> read(const QString& path, const QByteArray& text,
                                                QString& problem);
    // Splits a command as described above; nothing, with why, for an unclosed quote or an
    // empty command.
    static std::optional<QStringList> splitCommand(const QString& command, QString& problem);

    // The program to run: a name looked for on PATH, or a path (relative ones from the
    // folder the declaration is in); empty, with why, when it is not there.
    QString program(QString& problem) const;
    // The folder the program runs in: the declaration's own, so that relative paths in the
    // command work.
    QString workingFolder() const;
    // The arguments after the program, placeholders filled in.
    QStringList arguments(const Settings& settings) const;
};

} // namespace korvo
