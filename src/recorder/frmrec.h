#pragma once

#include "gui/progressstrip.h"
#include "gui/windowhelpers.h"
#include "platform/capturebackend.h"
#include "recorder/clsdraw.h"
#include "recorder/clssmooth.h"
#include "recorder/recordersession.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QSlider;

namespace korvo {

class MeterPicture;
struct RememberedFolders;

// The recorder window: input device, line and volume; the output file; Record/Stop with the
// waveform, spectrum and level meters refreshed every 25 ms while recording; the progress of
// the MP3 conversion afterwards.
class frmRec : public QWidget
{
    Q_OBJECT

public:
    // Without a backend the desktop's sound server is used.
    frmRec(const RememberedFolders& folders, QWidget* parent = nullptr,
           std::unique_ptr<CaptureBackend> backend = nullptr);
    ~frmRec() override;

    RecorderSession& session();
    // Sets every caption from the message table (done on each activation).
    void retranslate();
    // Closes the window as the program ends, without messages.
    void closeForShutdown();
    // tmrVis: draws the meters from the latest buffer while recording.
    void refreshMeters();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Runs one event handler under the failure handler.
    void handle(const std::function<void()>& operation);
    void buildControls();
    void fillDevices();
    // The list made anew as sources come and go, the chosen device kept where it still is.
    void refreshDevices();
    void updateDevicePlaceholder();
    void deviceChosen(int index);
    void fillLines();
    void lineChosen(int index);
    void browse();
    void recordOrStop();
    void stateChanged(RecorderSession::State state);
    void showProgress(int percent, const QString& label);
    void hideProgress();
    void updateRecordButton();

    const RememberedFolders& m_folders;
    RecorderSession m_session;
    clsDraw m_drawer;
    clsSmooth m_leftSmoother;
    clsSmooth m_rightSmoother;
    QTimer m_tmrVis;
    CloseWhenIdle m_closer{*this};
    bool m_silent = false;
    int m_handlerDepth = 0;
    bool m_deleteWhenDone = false;
    bool m_centred = false;

    QGroupBox* m_frmInp;
    QLabel* m_lblDev;
    QComboBox* m_cboDev;
    QLabel* m_lblLine;
    QComboBox* m_cboRecLine;
    QLabel* m_lblVol;
    QSlider* m_sldVol;
    QGroupBox* m_frmOut;
    QLineEdit* m_txtFile;
    QPushButton* m_cmdBrowse;
    QWidget* m_picOutXP;
    QLabel* m_lblWAVFmt;
    QLineEdit* m_txtWAVFmt;
    QPushButton* m_cmdSelFmt;
    QGroupBox* m_frmCtl;
    QLabel* m_label1;
    MeterPicture* m_picFreq;
    MeterPicture* m_picAmpl;
    QToolButton* m_cmdDo;
    QLabel* m_lblVUchL;
    MeterPicture* m_picVUL;
    QLabel* m_lblVUchR;
    MeterPicture* m_picVUR;
    QComboBox* m_cboSamplerate;
    QCheckBox* m_chkStereo;
    QWidget* m_progressArea;
    QFrame* m_shape2;
    QFrame* m_shape1;
    QLabel* m_label3;
    std::unique_ptr<ProgressStrip> m_progress;
};

} // namespace korvo
