#pragma once

#include "core/exportsettings.h"

#include <QWidget>

class QComboBox;
class QPlainTextEdit;

namespace korvo {

class StartupVoices;

// The main window: it starts the program up, lives as long as the program runs and shuts it
// down when it closes.
class Form1 : public QWidget
{
    Q_OBJECT

public:
    // voices supplies start-up steps 4 to 6 (not owned; may be null only in tests of the
    // shell itself).
    explicit Form1(StartupVoices* voices, QWidget* parent = nullptr);
    ~Form1() override;

    // The start-up sequence; false when the program must end.
    bool startUp();
    // Every control's tooltip in the current interface language.
    void refreshTooltips();

    ExportSettings& exportSettings();
    QString readRange() const;
    QString settingsPath() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void adaptLayout();
    void applyWindowShape();
    void shutDown();

    StartupVoices* m_voices;
    QPlainTextEdit* m_text;
    QComboBox* m_voiceList;
    ExportSettings m_exportSettings;
    QString m_readRange;
    QString m_settingsPath;
    int m_progressFullWidth = 0;
    QString m_openFolder;
    QString m_saveTextFolder;
    QString m_saveAudioFolder;
};

} // namespace korvo
