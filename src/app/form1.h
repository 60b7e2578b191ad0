#pragma once

#include "app/hotkeys.h"
#include "app/twipsplacement.h"
#include "app/windowlayout.h"
#include "gui/progressstrip.h"
#include "gui/windowhelpers.h"
#include "settings/settingstarget.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;

namespace korvo {

class Hotspot;
class ScreenWatch;
class SliderPanel;
class SvgPicture;
class TextArea;
class WindowDragger;

// The main window: a frameless skin with hotspots over its drawn buttons, the text area, the
// voice list, the three sliders and the progress strip. It builds and places its controls and
// hands every command and event to the handlers the program gives it.
class Form1 : public QWidget, public TwipsPlacement
{
    Q_OBJECT

public:
    using Skin = korvo::Skin;

    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // What the window's events reach.
    struct Handlers
    {
        // A command of a hotspot or hotkey; false lets the key through to the text area.
        std::function<bool(Command command, int voiceDigit)> command;
        // The text area's selection changed by the user's keys or mouse.
        std::function<void()> selectionChanged;
        // The close that is carried out (after any long operation has unwound).
        std::function<void()> closing;
    };
    void setHandlers(Handlers handlers);
    // Once, after the window is first on the screen.
    void setFirstPaintHandler(std::function<void()> handler);

    TextArea& textArea();
    QComboBox& voiceList();
    Hotspot& hotspot(const QString& name);
    QWidget& noteMarker();
    ProgressStrip& progress();
    SliderPanel& sliders();
    // The bar's width when full.
    int progressFullWidth() const;

    void setSkin(Skin skin);
    Skin skin() const;
    // The part of the window that is not the key colour, in window coordinates.
    QRegion windowShape();
    void applyWindowShape();
    void refreshTooltips();

    // The window's and a control's current place in twips (after the layout adaptation).
    QRectF windowTwips() const;
    QRectF twips(const QString& control) const override;
    void setTwips(QWidget* control, const QRectF& place) override;
    QRect toPixels(const QRectF& twips) const;
    double dpiX() const override;
    // Scales the window and its controls to the screen; also records the screen's size for
    // the resolution watch.
    void AdaptLayout();
    // Timer1: shows message 21 and adapts again when the screen the layout was made for
    // changed its resolution.
    void watchScreen();
    // The underline below a reading button.
    void underline(const QString& button);
    void hideUnderline();

    void minimiseWindow();
    void centreWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <typename Control> Control* place(Control* control);
    void buildControls();
    void applyGeometry();
    void applyGeometry(QWidget* control);
    double dpiY() const;
    bool handleTextKey(QKeyEvent* event);

    Handlers m_handlers;
    std::function<void()> m_firstPaintHandler;
    bool m_painted = false;

    WindowLayout m_layout;
    QList<QWidget*> m_placed;
    SvgPicture* m_skinPicture;
    TextArea* m_text;
    QComboBox* m_voiceList;
    QHash<QString, Hotspot*> m_hotspots;
    QLabel* m_rule;
    QFrame* m_underline;
    QFrame* m_progressFrame;
    QFrame* m_progressBar;
    QLabel* m_progressLabel;
    QFrame* m_marker;
    std::unique_ptr<ProgressStrip> m_progress;
    std::unique_ptr<SliderPanel> m_sliders;
    std::unique_ptr<WindowDragger> m_dragger;
    std::unique_ptr<ScreenWatch> m_screenWatch;
    CloseWhenIdle m_closer{*this};
    Skin m_skin = Skin::Blue;
};

} // namespace korvo
