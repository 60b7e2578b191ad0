#pragma once

#include "app/layoutscale.h"
#include "core/exportsettings.h"
#include "documents/documentcommands.h"
#include "documents/pillarnotes.h"
#include "export/exportdriver.h"
#include "export/progressdisplay.h"
#include "export/smistyle.h"
#include "settings/settingstarget.h"
#include "speech/readingview.h"
#include "speech/slidermath.h"

#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QScreen;

namespace korvo {

class Hotspot;
class ReadingController;
class SpeechExportVoice;
class SpeechVoice;
class SystemShutdown;
class StartupVoices;
class SvgPicture;
class TextArea;
class VoiceList;
class WebBrowser;
class frmSetting;
class frm_Words;

// The main window: a frameless skin with hotspots over its drawn buttons, the text area, the
// voice list and the three sliders. It starts the program up, reads aloud, and shuts the
// program down when it closes.
class Form1 : public QWidget,
              private ReadingView,
              private NotesHost,
              private DocumentView,
              private SettingsTarget,
              private ExportHost,
              private ProgressDisplay
{
    Q_OBJECT

public:
    using Skin = korvo::Skin;

    // voices supplies start-up steps 4 to 6; null makes the window use the installed voices.
    explicit Form1(StartupVoices* voices = nullptr, WebBrowser* browser = nullptr,
                   QWidget* parent = nullptr);
    ~Form1() override;

    bool startUp();
    // The office for word-processor documents starts in the background after the first paint.
    void warmUpOfficeWhenShown();
    void refreshTooltips();

    void setSkin(Skin skin) override;
    Skin skin() const override;
    // The part of the window that is not the key colour, in window coordinates.
    QRegion windowShape();

    // The window's and a control's current place in twips (after the layout adaptation).
    QRectF windowTwips() const;
    QRectF twips(const QString& control) const;
    // Scales the window and its controls to the screen; also records the screen's size for
    // the resolution watch.
    void AdaptLayout();
    // Timer1: shows message 21 and adapts again when the screen the layout was made for
    // changed its resolution.
    void watchScreen();

    ExportSettings& exportSettings() override;
    ReadingController& reading();
    PillarNotes& notes();
    QString readRange() const;
    QString settingsPath() const;
    int progressFullWidth() const;
    // Image14 and Ctrl+F6: the text into an audio file.
    void convertToAudio();
    // Replaces the computer's power-off after an export (not owned).
    void setSystemShutdown(SystemShutdown* shutdown);

    // Commands of the hotspots and hotkeys.
    void minimiseWindow();
    void centreWindow();
    void openVoicesPage();
    void selectVoiceByDigit(int digit);
    void speedStep(bool up);
    void volumeStep(bool up);
    // Opens the settings dialog; it stays loaded once opened.
    void openSettings();

    static QString voicesPageAddress();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // DocumentView
    void setText(const QString& text) override;
    void clearNoteLink() override;
    void hideNoteMarker() override;
    void cancelReading() override;

    // NotesHost and DocumentView
    QWidget* window() override;

    // NotesHost
    QRect firstNotePlace(Pillar pillar) const override;
    int startButtonMiddle() const override;
    QWidget* marker() override;
    QString textAreaText() const override;
    void setTextAreaText(const QString& text) override;
    void focusTextArea() override;
    void recordReadRangeAndCancelReading() override;

    // ReadingView and DocumentView
    QString text() const override;

    // ReadingView and SettingsTarget
    void setSelection(int start, int length) override;

    // ReadingView
    int selectionStart() const override;
    int selectionLength() const override;
    void setStartAndRepeatEnabled(bool enabled) override;
    void moveUnderlineUnder(Button button) override;
    void hideUnderline() override;

    // SettingsTarget
    QFont textFont() const override;
    void setTextFont(const QFont& font) override;
    QColor textColour() const override;
    void setTextColour(const QColor& colour) override;
    QColor textBackground() const override;
    void setTextBackground(const QColor& colour) override;
    int textLength() const override;
    void setNotesFont(const QFont& font) override;
    void setLanguage(qint16 language) override;
    int repeatIntervalSeconds() const override;
    void setRepeatIntervalSeconds(int seconds) override;

    // ExportHost
    QWidget* exportWindow() override;
    QString exportText() const override;
    QStringList voiceEntries() const override;
    QString selectedVoiceEntry() const override;
    ExportVoice* exportVoice() override;
    qint16 exportPitchValue() const override;
    void setExportPitchMarkup(const QString& markup) override;
    void CancelReading() override;
    void setSentenceHighlight(bool on) override;
    ProgressDisplay& progressDisplay() override;
    SmiStyle& smiStyle() override;
    QString& exportFolder() override;
    SystemShutdown& systemShutdown() override;

    // ProgressDisplay
    int fullBarWidth() const override;
    void setFrameVisible(bool visible) override;
    void setBarWidth(int width) override;
    void setBarVisible(bool visible) override;
    void setLabelText(const QString& text) override;
    void setLabelVisible(bool visible) override;
    void setWindowEnabled(bool enabled) override;

    template <typename Control> Control* place(Control* control);
    void applyGeometry();
    void applyGeometry(QWidget* control);
    QRect toPixels(const QRectF& twips) const;
    double dpiX() const;
    double dpiY() const;
    QString screenSizeText(const QScreen* screen) const;
    void applyWindowShape();
    void shutDown();
    void openTrainer();
    void openRecorder();
    bool handleTextKey(QKeyEvent* event);
    void recordReadRange();
    bool dragWindow(QObject* watched, QEvent* event);
    bool dragThumb(QObject* watched, QEvent* event);
    void placeValueLabel(QWidget* thumb);
    SliderTrack track(const QString& thumb) const;
    void moveThumb(QWidget* thumb, double left);

    std::unique_ptr<VoiceList> m_ownVoices;
    StartupVoices* m_voices;
    std::unique_ptr<WebBrowser> m_ownBrowser;
    WebBrowser* m_browser;
    std::unique_ptr<ReadingController> m_reading;
    std::unique_ptr<PillarNotes> m_notes;

    SvgPicture* m_skinPicture;
    TextArea* m_text;
    QComboBox* m_voiceList;
    QHash<QString, Hotspot*> m_hotspots;
    SvgPicture* m_speedThumb;
    SvgPicture* m_pitchThumb;
    SvgPicture* m_volumeThumb;
    QWidget* m_track;
    QLabel* m_valueLabel;
    QFrame* m_underline;
    QFrame* m_progressFrame;
    QFrame* m_progressBar;
    QLabel* m_progressLabel;
    QLabel* m_rule;
    QFrame* m_marker;
    QRectF m_noteTwips[2];

    Skin m_skin = Skin::Blue;
    QRectF m_windowTwips;
    QHash<QWidget*, QRectF> m_twips;
    QString m_screenSize;
    QPointer<QScreen> m_watchedScreen;
    LayoutScale m_scale;
    QTimer m_screenWatch;
    QPointF m_dragStart;
    bool m_dragging = false;
    bool m_warmOfficeOnPaint = false;
    bool m_closePending = false;
    QWidget* m_draggedThumb = nullptr;
    double m_thumbDragStart = 0;

    ExportSettings m_exportSettings;
    QString m_settingsPath;
    int m_progressFullWidth = 0;
    RememberedFolders m_folders;
    DocumentCommands m_documents;
    frmSetting* m_settings = nullptr;
    std::unique_ptr<frm_Words> m_trainer;
    QPointer<QWidget> m_recorderWindow;

    SmiStyle m_smiStyle;
    ExportDriver m_exportDriver{static_cast<ExportHost&>(*this)};
    SpeechVoice* m_exportVoiceOf = nullptr;
    std::unique_ptr<SpeechExportVoice> m_exportVoice;
    std::unique_ptr<SystemShutdown> m_ownShutdown;
    SystemShutdown* m_shutdown = nullptr;
};

} // namespace korvo
