#pragma once

#include "core/exportsettings.h"
#include "export/subtitles/smistyle.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace korvo {

// The export options dialog: WAV format, MP3 quality, one or two voices, subtitles and their
// look, shutdown when done. It keeps nothing of its own: every way of closing it writes the
// controls into the export settings; only OK clears dialogCancelled.
class frmFormat : public QDialog
{
    Q_OBJECT

public:
    // voiceNames: the entries of the main window's voice list, in its order.
    frmFormat(ExportSettings& settings, SmiStyle& smiStyle, const QStringList& voiceNames,
              QWidget* parent = nullptr);
    ~frmFormat() override;

public slots:
    void done(int result) override;

protected:
    bool event(QEvent* event) override;

private:
    void buildControls();
    void load(const QStringList& voiceNames);
    void connectControls();
    void applyTexts();
    void chooseVoices(bool two);
    void chooseLayout(bool leftRight);
    void chooseSmi(bool on);
    void pickBackColour();
    void pickFont();
    void showSmiLook();
    void onOk();
    void commit();

    ExportSettings& m_settings;
    SmiStyle& m_smiStyle;
    bool m_committed = false;

    QGroupBox* m_frame3;
    QRadioButton* m_oneVoice;
    QRadioButton* m_twoVoices;
    QGroupBox* m_frmDBL;
    QRadioButton* m_topDown;
    QRadioButton* m_leftRight;
    QLabel* m_label3;
    QLineEdit* m_flatEdit1;
    QLabel* m_label1;
    QComboBox* m_comboBox1;
    QLabel* m_label4;
    QSlider* m_slider2;
    QLabel* m_label2;
    QComboBox* m_comboBox2;
    QLabel* m_label5;
    QSlider* m_slider3;
    QGroupBox* m_frame5;
    QGroupBox* m_frmWav;
    QComboBox* m_cmbWav;
    QGroupBox* m_frmMp3;
    QSlider* m_slider1;
    QGroupBox* m_frame1;
    QCheckBox* m_exportLrc;
    QCheckBox* m_exportSmi;
    QCheckBox* m_exportSrt;
    QCheckBox* m_exportVtt;
    QPushButton* m_backColour;
    QPushButton* m_font;
    QLabel* m_smiSample;
    QCheckBox* m_shutDown;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// frmFormat, modal: the window's export options dialog.
void showExportOptions(ExportSettings& settings, SmiStyle& smiStyle, const QStringList& voiceNames,
                       QWidget* parent);

} // namespace korvo
