#pragma once

#include <QElapsedTimer>
#include <QMarginsF>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

class QTimer;

namespace brindlecap {

class IslandView;
class LiveAnnouncer;
class StackWatch;

// What the window manager made of the frame last asked for, judged from the window as the X server
// has it (its place and size in device pixels, and the border drawn round it) against the frames
// asked for (the toolkit's pixels, on a screen whose corner is `screenOrigin` and which has `ratio`
// device pixels to one of the toolkit's).
enum class FrameAnswer {
    given,    // the frame asked for
    foreign,  // a size never asked for, or a border of the manager's own: it does not keep a dock's
    notYet,   // an earlier frame, or the right size elsewhere: dropped or not answered yet
};
FrameAnswer judgeFrame(const QRect& server, int border, const QRect& asked,
                       const std::vector<QSize>& sizesAsked, const QPoint& screenOrigin,
                       qreal ratio);

// The island's window: frameless, translucent, above everything, on every workspace and in no
// taskbar, shown without taking focus. Its mask follows the island so that clicks on the
// transparent rest reach the windows below: the island's rounded outline itself without a
// compositor (whose absence draws the transparent part black), else the outline's bounding
// rectangle with room for the shadow.
class Panel : public QWidget {
    Q_OBJECT

public:
    Panel();

    // Takes the island as the window's content; it fills the window.
    void setIsland(IslandView* island);
    IslandView* island() const { return island_; }
    // Where accessibility announcements are read out.
    LiveAnnouncer* announcer() const { return announcer_; }

    // Puts the window at `frame` and shows it above everything, without taking focus.
    void present(const QRect& frame);
    // Takes the window off the screen.
    void orderOut();
    // Whether the window may take the keyboard focus: not while the island is closed.
    void setTakesFocus(bool takes);
    bool takesFocus() const;
    // Lets the window take the focus and asks the window manager for it. `userTime`: the X server's
    // time of the user's request where the toolkit did not see it (a key grabbed on the root), so
    // that a manager preventing focus stealing grants it; 0: the toolkit's own last time.
    void takeFocus(std::uint32_t userTime = 0);
    // Whether the program places the window itself, out of the window manager's hands
    // (override-redirect): where the manager does not keep a dock's own size (known by its name, or
    // by the size it gives the window back). The open panel then holds the keyboard with a grab,
    // as a menu does, and closes on a click elsewhere, a key or the shortcut, not on a lost focus.
    bool isPlaced() const { return placed_; }
    void setPlaced(bool placed);
    // Whether the keys typed now come to the panel itself (not to its picker).
    bool hasKeys() const;

    // Whether the window or its picker has the keyboard: the toolkit's focus window, the window
    // manager's active window or the X server's input focus (either may come before the others
    // have heard of it).
    bool hasKeyboard() const;

    // The file picker open over the panel (a modal dialog of its own), if any. While it is open it
    // stays above the panel and holds the keyboard: a click on the panel or a request for the
    // panel's focus brings it forward instead.
    QWidget* picker() const;
    void raisePicker();
    // Raises the picker now and once more after the window manager has had its say.
    void bringPickerForward();
    // Cancels the picker, if any.
    void cancelPicker();
    // The picker closed: the open panel takes the keyboard back, to `opener` (the control that
    // opened the picker) when it is still there. A window manager may not hand it to a dock itself
    // (xfwm4 parks it on a window of its own).
    void pickerClosed(QWidget* opener = nullptr);
    // Whether the picker closed a moment ago: the keyboard lost now went with it.
    bool pickerJustClosed() const;

    // Restacks the window above a desktop panel raised over the island (a click on an empty spot
    // of a panel along the top raises it), unless the two keep swapping.
    void keepAbove();

    // Whether a compositor draws the window; decides the mask. Checked again at each layout.
    void setCompositor(bool compositor);
    // Sets the mask from the island's outline now.
    void updateMask();

signals:
    // The keyboard came to the window while it may not take it: the window manager's late answer
    // to an activation asked for before the island closed.
    void focusedWhileClosed();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void checkSize();
    void holdKeyboard();
    void releaseKeyboard();
    // Whether the window is out of the window manager's hands for its stacking: placed, or a dock
    // the manager leaves alone.
    bool stacksItself() const;

    IslandView* island_ = nullptr;
    LiveAnnouncer* announcer_;
    QPointer<QWidget> focusBefore_;  // the control with the keyboard when the island last closed
    bool compositor_ = false;
    QRect asked_;                // the frame last asked for
    std::vector<QSize> sizes_;   // the sizes last asked for, the window manager may still answer
    bool placed_ = false;
    bool grabbed_ = false;       // the keyboard is held
    int grabTries_ = 0;
    int asks_ = 0;               // times the current frame was asked for again
    QElapsedTimer pickerClosed_;  // since the picker over the open panel closed
    QTimer* sizeCheck_;
    StackWatch* stackWatch_;
    QTimer* stackCheck_;        // folds a burst of restacks into one look
    QElapsedTimer raisedSince_;  // since the first of the recent restacks above a panel
    int raises_ = 0;
};

}  // namespace brindlecap
