/*
 * Implements the recorder window. The constructor builds the controls, fills the device list and
 * routes every user action through handle, which shows errors and counts the handlers still
 * running. RecorderSession does the recording: its signals update the enabled groups, the record
 * button, the device list and the MP3 progress strip. While it records, a 25 ms timer draws the
 * amplitude, spectrum and level meters from its last buffer. Closing waits for a running
 * conversion; when a handler's dialog is still open, it defers deleting the window until that
 * handler returns.
 */
#include "recorder/frmrec.h"

#include "core/failure.h"
#include "core/longoperation.h"
#include "core/messages.h"
#include "documents/filedialogs.h"
#include "gui/busywindows.h"
#include "gui/windowhelpers.h"
#include "platform/waveinrecorder.h"
#include "recorder/meterpicture.h"
#include "recorder/recordermessages.h"
#include "recorder/recorderwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvo {

namespace {

const QString kSamplerates = QStringLiteral("8000,11025,12000,16000,22050,24000,32000,44100,48000");
// Index 7 of kSamplerates is 44100.
constexpr int kSamplerateEntry = 7;
// 25 ms gives 40 meter refreshes a second.
constexpr int kMeterMilliseconds = 25;
// Each level bar shows the mean of the last three peaks, 75 ms of readings.
constexpr int kSmootherSize = 3;
// Pairs of label and pattern, separated by '|'.
const QString kBrowseFilter = QStringLiteral("(*.mp3)|*.mp3|(*.wav)|*.wav");

// The spectrum's 22 bars fill 91 pixels; shown three times as large.
const QSize kFreqInner(273, 120);
constexpr int kFreqScale = 3;
const QSize kAmplInner(273, 120);
constexpr int kLevelHeight = 14;
constexpr int kProgressHeight = 18;

const QColor kProgressFrame(0, 100, 0);
const QColor kProgressBar(0, 200, 0);

QIcon recordIcon(bool recording)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(QRectF(2, 2, 60, 60));
    // While recording, the dark disc shows a white stop square; otherwise it shows a red record
    // dot.
    if (recording) {
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(20, 20, 24, 24), 3, 3);
    } else {
        painter.setBrush(QColor(225, 30, 30));
        painter.drawEllipse(QRectF(14, 14, 36, 36));
    }
    return QIcon(pixmap);
}

QFrame* filledShape(QWidget* parent, const char* name, const QColor& color)
{
    auto* shape = named(new QFrame(parent), name);
    shape->setAutoFillBackground(true);
    QPalette palette = shape->palette();
    // The Window role, filled through autoFillBackground, paints the whole frame in the given
    // color.
    palette.setColor(QPalette::Window, color);
    shape->setPalette(palette);
    shape->hide();
    return shape;
}

} // namespace

frmRec::frmRec(const RememberedFolders& folders, QWidget* parent,
               std::unique_ptr<CaptureBackend> backend)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_folders(folders), m_session(std::move(backend)), m_tmrVis(this)
{
    setObjectName(QStringLiteral("frmRec"));
    // Messages of a recording that ends by itself (write error, lost device) count as
    // handlers of this window too.
    m_session.setMessageDisplay([this](const QString& text) {
        // closeForShutdown sets m_silent, so messages during shutdown are dropped instead of
        // opening dialogs.
        if (!m_silent)
            handle([&] { dialogs().message(this, text, Dialogs::Icon::Information); });
    });
    buildControls();

    // Loading.
    m_leftSmoother.SmoothNew(kSmootherSize);
    // Sized before the timer's first tick reads them.
    m_rightSmoother.SmoothNew(kSmootherSize);
    m_cboSamplerate->addItems(kSamplerates.split(QLatin1Char(',')));
    m_cboSamplerate->setCurrentIndex(kSamplerateEntry);
    m_chkStereo->setChecked(true);
    fillDevices();
    retranslate();

    // activated fires only when the user picks an item, so refilling the list never chooses a
    // device.
    connect(m_cboDev, &QComboBox::activated, this,
            [this](int index) { handle([&] { deviceChosen(index); }); });
    // currentIndexChanged also fires on changes made in code; fillLines relies on that to apply
    // the session's line, and the blockers elsewhere keep a cleared list from reaching lineChosen.
    connect(m_cboRecLine, &QComboBox::currentIndexChanged, this,
            [this](int index) { handle([&] { lineChosen(index); }); });
    // Dragging and every other change of the slider.
    const auto applyVolume = [this](int value) {
        handle([&] { m_session.setVolumePercent(value); });
    };
    // valueChanged covers keyboard, wheel and changes made in code; sliderMoved reports a drag
    // even when tracking is off.
    connect(m_sldVol, &QSlider::valueChanged, this, applyVolume);
    connect(m_sldVol, &QSlider::sliderMoved, this, applyVolume);
    connect(m_cmdBrowse, &QPushButton::clicked, this, [this] { handle([&] { browse(); }); });
    connect(m_cmdDo, &QToolButton::clicked, this, [this] { handle([&] { recordOrStop(); }); });
    // Stop answers also while another window exports or converts.
    BusyWindows::letThrough(m_cmdDo);
    connect(&m_session, &RecorderSession::stateChanged, this, &frmRec::stateChanged);
    connect(&m_session, &RecorderSession::devicesChanged, this,
            [this] { handle([&] { refreshDevices(); }); });
    connect(&m_session, &RecorderSession::progressShown, this, &frmRec::showProgress);
    connect(&m_session, &RecorderSession::progressHidden, this, &frmRec::hideProgress);

    m_tmrVis.setObjectName(QStringLiteral("tmrVis"));
    m_tmrVis.setInterval(kMeterMilliseconds);
    connect(&m_tmrVis, &QTimer::timeout, this, &frmRec::refreshMeters);
    // The timer runs for the window's whole life; refreshMeters does nothing while no recording
    // runs.
    m_tmrVis.start();
}

frmRec::~frmRec() = default;

RecorderSession& frmRec::session()
{
    return m_session;
}

void frmRec::handle(const std::function<void()>& operation)
{
    // The depth lets closeEvent see that a handler, perhaps with a dialog still open, has yet to
    // return.
    ++m_handlerDepth;
    runGuarded(this, Dialogs::Icon::Information, operation);
    --m_handlerDepth;
    // Closed while one of its dialogs was open: it goes now that nothing of it runs.
    if (m_handlerDepth == 0 && m_deleteWhenDone)
        deleteLater();
}

void frmRec::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    // The window takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(12, 12, 12, 6);
    layout->setSpacing(10);

    // Input.
    m_frmInp = named(new QGroupBox(this), "frmInp");
    auto* input = new QGridLayout(m_frmInp);
    input->setColumnStretch(1, 1);
    m_lblDev = named(new QLabel(m_frmInp), "lblDev");
    m_cboDev = named(new QComboBox(m_frmInp), "cboDev");
    // The combo keeps a width of 30 characters however long the device names are.
    m_cboDev->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cboDev->setMinimumContentsLength(30);
    m_lblLine = named(new QLabel(m_frmInp), "lblLine");
    m_cboRecLine = named(new QComboBox(m_frmInp), "cboRecLine");
    m_cboRecLine->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_lblVol = named(new QLabel(m_frmInp), "lblVol");
    m_sldVol = named(new QSlider(Qt::Horizontal, m_frmInp), "sldVol");
    m_sldVol->setRange(0, 100);
    m_sldVol->setPageStep(10);
    m_lblDev->setBuddy(m_cboDev);
    m_lblLine->setBuddy(m_cboRecLine);
    m_lblVol->setBuddy(m_sldVol);
    input->addWidget(m_lblDev, 0, 0);
    input->addWidget(m_cboDev, 0, 1);
    input->addWidget(m_lblLine, 1, 0);
    input->addWidget(m_cboRecLine, 1, 1);
    input->addWidget(m_lblVol, 2, 0);
    input->addWidget(m_sldVol, 2, 1);
    layout->addWidget(m_frmInp);

    // Output.
    m_frmOut = named(new QGroupBox(this), "frmOut");
    auto* output = new QVBoxLayout(m_frmOut);
    auto* fileRow = new QHBoxLayout;
    m_txtFile = named(new QLineEdit(m_frmOut), "txtFile");
    m_txtFile->setClearButtonEnabled(true);
    m_cmdBrowse = named(new QPushButton(m_frmOut), "cmdBrowse");
    m_cmdBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_cmdBrowse->setText(QStringLiteral("..."));
    fileRow->addWidget(m_txtFile, 1);
    fileRow->addWidget(m_cmdBrowse);
    output->addLayout(fileRow);
    // The destination format is always 16-bit PCM; its row stays hidden.
    m_picOutXP = named(new QWidget(m_frmOut), "picOutXP");
    auto* format = new QHBoxLayout(m_picOutXP);
    format->setContentsMargins(0, 0, 0, 0);
    m_lblWAVFmt = named(new QLabel(m_picOutXP), "lblWAVFmt");
    m_txtWAVFmt = named(new QLineEdit(m_picOutXP), "txtWAVFmt");
    m_txtWAVFmt->setReadOnly(true);
    m_cmdSelFmt = named(new QPushButton(QStringLiteral("..."), m_picOutXP), "cmdSelFmt");
    format->addWidget(m_lblWAVFmt);
    format->addWidget(m_txtWAVFmt, 1);
    format->addWidget(m_cmdSelFmt);
    m_picOutXP->hide();
    output->addWidget(m_picOutXP);
    layout->addWidget(m_frmOut);

    // Control and meters.
    m_frmCtl = named(new QGroupBox(this), "frmCtl");
    auto* control = new QVBoxLayout(m_frmCtl);
    m_label1 = named(new QLabel(m_frmCtl), "Label1");
    control->addWidget(m_label1);
    auto* pictures = new QHBoxLayout;
    m_picFreq = new MeterPicture(QStringLiteral("picFreq"), kFreqInner, kFreqScale, m_frmCtl);
    m_picAmpl = new MeterPicture(QStringLiteral("picAmpl"), kAmplInner, 1, m_frmCtl);
    m_cmdDo = named(new QToolButton(m_frmCtl), "cmdDo");
    m_cmdDo->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_cmdDo->setIconSize(QSize(48, 48));
    m_cmdDo->setMinimumWidth(130);
    // The button matches the spectrum picture's height, so the row stays one picture tall.
    m_cmdDo->setFixedHeight(m_picFreq->height());
    m_cmdDo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont bold = m_cmdDo->font();
    bold.setBold(true);
    m_cmdDo->setFont(bold);
    pictures->addWidget(m_picFreq);
    pictures->addWidget(m_picAmpl);
    pictures->addWidget(m_cmdDo, 1);
    control->addLayout(pictures);
    auto* levels = new QGridLayout;
    levels->setColumnStretch(1, 1);
    m_lblVUchL = named(new QLabel(m_frmCtl), "lblVUchL");
    m_picVUL = new MeterPicture(QStringLiteral("picVUL"), kLevelHeight, m_frmCtl);
    m_lblVUchR = named(new QLabel(m_frmCtl), "lblVUchR");
    m_picVUR = new MeterPicture(QStringLiteral("picVUR"), kLevelHeight, m_frmCtl);
    levels->addWidget(m_lblVUchL, 0, 0);
    levels->addWidget(m_picVUL, 0, 1);
    levels->addWidget(m_lblVUchR, 1, 0);
    levels->addWidget(m_picVUR, 1, 1);
    control->addLayout(levels);
    // Every recording is 44100 Hz stereo: rate and channel choice stay hidden.
    m_cboSamplerate = named(new QComboBox(m_frmCtl), "cboSamplerate");
    m_cboSamplerate->hide();
    m_chkStereo = named(new QCheckBox(m_frmCtl), "chkStereo");
    m_chkStereo->hide();
    layout->addWidget(m_frmCtl);

    // The MP3 conversion's progress, below the groups.
    m_progressArea = new QWidget(this);
    // The fixed height reserves the strip's room, so the window's size stays the same when
    // progress appears.
    m_progressArea->setFixedHeight(kProgressHeight);
    m_shape2 = filledShape(m_progressArea, "Shape2", kProgressFrame);
    // The bar is a child of its frame, so it is drawn inside the frame and moves with it.
    m_shape1 = filledShape(m_shape2, "Shape1", kProgressBar);
    m_label3 = named(new QLabel(m_progressArea), "Label3");
    // The white text lies over the bar without hiding it.
    m_label3->setAttribute(Qt::WA_TranslucentBackground);
    QPalette labelPalette = m_label3->palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    m_label3->setPalette(labelPalette);
    m_label3->hide();
    m_progress = std::make_unique<ProgressStrip>(*m_shape2, *m_shape1, *m_label3);
    layout->addWidget(m_progressArea);
}

void frmRec::retranslate()
{
    setWindowTitle(messageText(kMsgRecorderTitle));
    m_frmInp->setTitle(messageText(kMsgInputGroup));
    m_lblDev->setText(messageText(kMsgDevice));
    // The placeholder text depends on the server's state, so it is refreshed along with the
    // labels.
    updateDevicePlaceholder();
    m_lblLine->setText(messageText(kMsgLine));
    m_lblVol->setText(messageText(kMsgVolume));
    m_frmOut->setTitle(messageText(kMsgOutputGroup));
    m_cmdBrowse->setToolTip(messageText(kMsgChooseOutputFile));
    m_txtFile->setPlaceholderText(messageText(kMsgChooseOutputFile));
    m_lblWAVFmt->setText(messageText(kMsgWavFormat) + QLatin1Char(':'));
    m_frmCtl->setTitle(messageText(kMsgControlGroup));
    m_label1->setText(messageText(kMsgVisualEffect));
    m_lblVUchL->setText(messageText(kMsgLeftChannel));
    m_lblVUchR->setText(messageText(kMsgRightChannel));
    m_chkStereo->setText(messageText(kMsgStereo));
    updateRecordButton();
}

void frmRec::updateRecordButton()
{
    // The conversion after a recording keeps the recording look.
    const bool recording = m_session.state() != RecorderSession::State::Idle;
    m_cmdDo->setText(messageText(recording ? kMsgStopRecording : kMsgStartRecording));
    m_cmdDo->setIcon(recordIcon(recording));
}

void frmRec::fillDevices()
{
    // Blocked so that rebuilding the list emits nothing.
    const QSignalBlocker blocker(m_cboDev);
    m_cboDev->clear();
    m_cboDev->addItems(m_session.deviceNames());
    // No device is selected at first, so the combo shows its placeholder and no lines are listed.
    m_cboDev->setCurrentIndex(-1);
    m_cboRecLine->clear();
}

void frmRec::updateDevicePlaceholder()
{
    // An empty list says why it is empty.
    m_cboDev->setPlaceholderText(
        messageText(m_session.recorder().serverReachable() ? kMsgNoDevice : kMsgNoServer));
}

void frmRec::refreshDevices()
{
    const QStringList names = m_session.deviceNames();
    {
        const QSignalBlocker blocker(m_cboDev);
        m_cboDev->clear();
        m_cboDev->addItems(names);
        // The session's chosen device stays selected across the refill; -1 shows the placeholder.
        m_cboDev->setCurrentIndex(m_session.chosenDevice());
        updateDevicePlaceholder();
    }
    // The lines follow the device: with none chosen they are cleared without signals.
    if (m_session.chosenDevice() < 0) {
        const QSignalBlocker blocker(m_cboRecLine);
        m_cboRecLine->clear();
    } else if (m_cboRecLine->count() == 0) {
        // Back with its server: its lines again.
        fillLines();
    }
}

void frmRec::deviceChosen(int index)
{
    {
        const QSignalBlocker blocker(m_cboRecLine);
        // Cleared without signals, so the old device's lines never reach lineChosen.
        m_cboRecLine->clear();
    }
    // A failed choice refills the device list unless the server is stalled, in which case the list
    // stays as it is.
    if (m_session.chooseDevice(index))
        fillLines();
    else if (!m_session.recorder().serverStalled())
        // The source is gone: the list shows what there is now.
        fillDevices();
}

void frmRec::fillLines()
{
    {
        // Filling must not select a line of its own accord.
        const QSignalBlocker blocker(m_cboRecLine);
        m_cboRecLine->clear();
        m_cboRecLine->addItems(m_session.lineNames());
        m_cboRecLine->setCurrentIndex(-1);
    }
    // Set after the blocker ends, so currentIndexChanged fires once and lineChosen applies the
    // session's line; a selectedLine of -1 changes nothing and fires nothing.
    m_cboRecLine->setCurrentIndex(m_session.selectedLine());
}

void frmRec::lineChosen(int index)
{
    // -1 comes from clearing the list.
    if (index < 0)
        return;
    // chooseLine returns the line's volume in percent, which the slider then shows.
    const int percent = m_session.chooseLine(index);
    // Blocked so the line's own volume is shown without being sent back to the session.
    const QSignalBlocker blocker(m_sldVol);
    m_sldVol->setValue(percent);
}

void frmRec::browse()
{
    const QString chosen = Module1::ShowSave(this, kBrowseFilter, messageText(kMsgRecordToFile),
                                             QStringLiteral("Untitled"), m_folders.exportAudio);
    // An empty result means the dialog was cancelled, and the old path stays.
    if (!chosen.isEmpty())
        m_txtFile->setText(chosen);
}

void frmRec::recordOrStop()
{
    m_session.recordOrStop(m_txtFile->text());
}

void frmRec::stateChanged(RecorderSession::State state)
{
    const bool idle = state == RecorderSession::State::Idle;
    // Device, line, volume and file can be changed only while idle.
    m_frmInp->setEnabled(idle);
    m_frmOut->setEnabled(idle);
    // A recording started during the conversion would write over the WAV being converted.
    m_cmdDo->setEnabled(state != RecorderSession::State::Converting);
    updateRecordButton();
    if (idle)
        m_closer.idle();
}

void frmRec::refreshMeters()
{
    if (!m_session.isRecording())
        return;
    const std::vector<qint16>& buffer = m_session.lastBuffer();
    const qsizetype count = qsizetype(buffer.size());
    m_drawer.DrawAmplitudes(buffer.data(), count, m_picAmpl->image());
    m_drawer.DrawFrequencies(buffer.data(), count, m_picFreq->image());
    // The peaks are split by channel according to the hidden stereo box, which the constructor
    // checks.
    const ChannelPeaks peaks = channelPeaks(buffer.data(), count, m_chkStereo->isChecked());
    // A silent channel adds 1 instead of 0 to its smoother.
    m_leftSmoother.SmoothAdd(float(peaks.left == 0 ? 1 : peaks.left));
    m_rightSmoother.SmoothAdd(float(peaks.right == 0 ? 1 : peaks.right));
    // The mean peak divided by 32768 gives the bar's fraction: three peaks of 16384 fill half of
    // it.
    drawLevelBar(m_picVUL->image(), m_leftSmoother.SmoothGetMax() / 32768.0);
    drawLevelBar(m_picVUR->image(), m_rightSmoother.SmoothGetMax() / 32768.0);
    // The pictures are repainted only after all four images are drawn.
    m_picAmpl->update();
    m_picFreq->update();
    m_picVUL->update();
    m_picVUR->update();
}

void frmRec::showProgress(int percent, const QString& label)
{
    const int width = m_progressArea->width();
    // The frame spans the area, and the bar is inset by 1 px while keeping its width here.
    m_shape2->setGeometry(0, 0, width, kProgressHeight);
    m_shape1->setGeometry(1, 1, m_shape1->width(), kProgressHeight - 2);
    // The bar's width is a share of the inner width: 50 % of a 300 px area gives 50 × 298 / 100 =
    // 149 px.
    m_progress->show(percent * (width - 2) / 100, label);
}

void frmRec::hideProgress()
{
    m_progress->hide();
}

void frmRec::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Texts are read again whenever the window becomes active, so changed message texts show up.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        retranslate();
}

void frmRec::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    // Sized from the layout before centring, so the centring uses the real size; later shows keep
    // the window where the user put it.
    adjustSize();
    // Centred on the owner's screen when there is an owner.
    centreInAvailableArea(*this, parentWidget() ? parentWidget()->screen() : nullptr);
}

void frmRec::closeEvent(QCloseEvent* event)
{
    // Checked again after the stop, because stopping can start the conversion.
    const auto converting = [this] {
        return m_session.state() == RecorderSession::State::Converting;
    };
    // The MP3 is made first; the window goes when it is done.
    if (m_closer.defer(event, converting()))
        return;
    // The stop runs through handle, so its errors are shown and the depth counts it.
    handle([&] { m_session.stop(); });
    // The WAV is complete; its MP3 waits for another window's operation to end.
    if (m_closer.defer(event, converting()))
        return;
    event->accept();
    if (m_handlerDepth > 0 && testAttribute(Qt::WA_DeleteOnClose)) {
        // A dialog of this window is open in a handler that still has to return to it (the
        // program is closing): the dialog ends, the window goes once the handler is done.
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_deleteWhenDone = true;
        // Only a modal dialog that belongs to this window is closed.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && isAncestorOf(modal))
            modal->close();
    }
}

void frmRec::closeForShutdown()
{
    // Set before close so the messages of the stopping recording are not shown.
    m_silent = true;
    close();
}

void closeRecorderWindow(QWidget* window)
{
    // Any other window is left as it is.
    if (auto* recorder = qobject_cast<frmRec*>(window))
        recorder->closeForShutdown();
}

QWidget* showRecorderWindow(QWidget* owner, QWidget* open, const RememberedFolders& folders)
{
    QWidget* window = open;
    // An open window is reused; a new one deletes itself when closed.
    if (!window) {
        window = new frmRec(folders, owner);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->show();
    // Clears only the minimized flag and keeps a maximized or full-screen state.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace korvo
