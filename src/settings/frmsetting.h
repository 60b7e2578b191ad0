#pragma once

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace korvo {

class SettingsTarget;

// The settings dialog: the main window's skin, the text area's font and colours, the
// interface language, the pause between repetitions and what the reading highlights. Every choice
// takes effect at once; OK only hides the dialog, so its choices stay shown at the next opening.
class frmSetting : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMinFontPoints = 8;
    static constexpr int kMaxFontPoints = 72;

    explicit frmSetting(SettingsTarget& target, QWidget* parent = nullptr);

    QRadioButton* radioLanguage(int index) const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setTexts();
    void chooseSkin(int entry);
    void chooseBackground();
    void chooseFont();
    void chooseLanguage(int index);
    void chooseRepeat(int entry);
    void chooseHighlight(int entry);
    void showBackground();

    SettingsTarget& m_target;
    QGroupBox* m_skinGroup;
    QComboBox* m_skin;
    QGroupBox* m_textGroup;
    QPushButton* m_font;
    QPushButton* m_background;
    QGroupBox* m_languageGroup;
    QButtonGroup* m_languages;
    QGroupBox* m_repeatGroup;
    QComboBox* m_repeat;
    QGroupBox* m_highlightGroup;
    QComboBox* m_highlight;
    QPushButton* m_ok;
};

} // namespace korvo
