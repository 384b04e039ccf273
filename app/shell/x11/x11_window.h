#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPainterPath>
#include <QRect>
#include <QRegion>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>

class QWidget;
struct xcb_connection_t;

namespace brindlecap {

// The few X11 window facts Qt does not set itself. Every call does nothing (and reports false)
// off X11, e.g. on the offscreen platform.
namespace X11 {

// The application's X connection; null off X11.
xcb_connection_t* connection();

// Marks a top-level window as the desktop's floating panel: a dock, kept above, on every
// workspace, in no taskbar or pager, undecorated. Call between winId() and show(): the window manager reads
// the properties when the window is mapped.
bool markAsPanel(QWidget& window);

// Makes the toolkit itself write the dock type whenever it writes the window's type (it does at
// every change of the window's flags): a window manager that saw the type flip would decorate the
// window for a moment and may leave it displaced by the border it had then.
void keepPanelType(QWidget& window);

// Whether the window manager of this name is known not to keep a dock as it asks to be (i3 makes
// every dock a strip across the screen; weston frames every window and places it itself, and shows
// a window the program places itself only when it was so from its making): the panel then places
// its window itself from the start.
bool stretchesDocks(std::string_view managerName);

// The height of the panel along the top of every screen that a window manager keeps above every
// X11 window and tells X11 programs nothing of (no _NET_WORKAREA): 32 for weston's desktop shell
// ("Weston WM"), 0 for every other.
int hiddenTopPanel(std::string_view managerName);

// The window manager's work area (_NET_WORKAREA of the current desktop): the screen less the
// desktop's panels, in the X server's pixels; none where the manager keeps none, or off X11.
std::optional<QRect> workArea();

// The free part of a screen (its frame in the toolkit's pixels, with `ratio` device pixels to one
// of them) that the work area leaves, in the toolkit's pixels: the screen's frame itself when they
// do not meet.
QRect freePart(const QRect& frame, qreal ratio, const QRect& workArea);

// Where the window is on the screen and how large, as the X server has it now, in the server's
// (device) pixels; an empty rectangle off X11 or when the server does not answer.
QRect serverGeometry(QWidget& window);

// The room the window manager's decoration takes round the window: the width of the border the X
// server draws round the window or round the frame the manager put it in, or how much larger that
// frame is than the window (a title bar, a shadow's margin); 0 off X11 or when the server does not
// answer.
int serverBorder(QWidget& window);

// Takes the window (hidden) out of a frame the window manager kept it in after it was taken off
// the screen (weston's does), back to the root: a window out of the manager's hands would
// otherwise show only inside that frame, which is off the screen.
void leaveFrame(QWidget& window);

// A frame of the toolkit's (device-independent pixels) in the X server's pixels, on the window's
// screen.
QRect toDevice(const QWidget& window, const QRect& frame);

// Asks for the window at `frame` (place and size, the toolkit's pixels), whatever the toolkit
// believes of its frame.
void setFrame(QWidget& window, const QRect& frame);

// The X windows of the application's windows that have one (asking makes none).
std::set<std::uint32_t> applicationWindows();

// The tray's foreground colour for icons (the normal one of _NET_SYSTEM_TRAY_COLORS on the window
// that owns the screen's tray selection); none when no tray gives one, or off X11.
std::optional<QColor> trayForeground();

// The colour on the screen at `point` (the toolkit's pixels) as the X server has it now; none off
// X11, off every screen, or when the screen's pixels cannot be read.
std::optional<QColor> colorAt(const QPoint& point);

// Whether a compositing manager runs (it owns the _NET_WM_CM_S0 selection).
bool hasCompositor();

}  // namespace X11

// A rectangle of the toolkit's pixels on a screen whose top-left corner is `screenOrigin` (the same
// in both units) and that has `ratio` device pixels to the toolkit's one, in device pixels.
QRect deviceRect(const QRect& frame, const QPoint& screenOrigin, qreal ratio);

// The input and drawing mask of a window showing `outline`: without a compositor the transparent
// part of the window would be drawn black, so the mask is the outline itself (hard edges); with
// one it is the outline's bounding rectangle grown by `margins` (room for antialiasing and a
// shadow).
QRegion windowMask(const QPainterPath& outline, bool compositor, const QMarginsF& margins = {});

}  // namespace brindlecap
