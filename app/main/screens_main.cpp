// Renders the application's pictures on the offscreen platform into OUTDIR: look.png, a sheet of
// the colours, fonts, symbols and components on the black island, and the island itself from a
// fixed model (closed, with a glance, with a signal, open on each tab and setup step, the Usage
// tab in four states, and a signal under the status item), and the Settings and setup pages on
// their own at full length.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "look/brand.h"
#include "look/desktop_settings.h"
#include "look/fitted_scroll.h"
#include "look/focus_mark.h"
#include "look/fonts.h"
#include "look/island_page.h"
#include "look/lilac_switch.h"
#include "look/link_button.h"
#include "look/main_button.h"
#include "look/row_surface.h"
#include "look/section_head.h"
#include "look/segments.h"
#include "look/shapes.h"
#include "look/small_button.h"
#include "look/symbols.h"
#include "look/tick_box.h"
#include "main/screens_fixture.h"
#include "pages/list_pages.h"
#include "pages/page_set.h"
#include "pages/prefs_view.h"
#include "pages/setup_view.h"
#include "shell/island_view.h"
#include "shell/panel.h"
#include "shell/panel_controller.h"

using namespace brindlecap;

namespace {

// A fixed-size cell drawn by a renderer: for states a live widget would only show on hover.
class Cell : public QWidget {
public:
    // The fixed size keeps layouts from stretching or squeezing the cell.
    Cell(QSize size, std::function<void(QPainter&, const QRectF&)> paint)
        : paint_(std::move(paint)) {
        setFixedSize(size);
    }

protected:
    // Every renderer gets antialiasing and the cell's whole rectangle.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> paint_;
};

QLabel* caption(const QString& text, QWidget* parent) {
    // Small font in white at 72 % opacity, set through the label's palette.
    auto* label = new QLabel(text, parent);
    label->setFont(Font::small());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, withOpacity(Qt::white, 0.72));
    label->setPalette(palette);
    return label;
}

QHBoxLayout* row(QVBoxLayout* column, int spacing = 12) {
    // The caller fills the returned line and usually ends it with a stretch, so its widgets stay
    // at the left.
    auto* line = new QHBoxLayout;
    line->setSpacing(spacing);
    column->addLayout(line);
    return line;
}

Cell* text(const QString& words, const QFont& font, const QColor& color = Qt::white) {
    // The text's width plus 2 pixels of slack, on a 22-high line. The lambda copies the words,
    // font and colour, so the cell keeps them after this call returns.
    return new Cell(QSize(int(textWidth(words, font)) + 2, 22), [=](QPainter& p, const QRectF& r) {
        p.setFont(font);
        p.setPen(color);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, words);
    });
}

Cell* swatch(const QColor& color, const QString& name) {
    // A 30 × 30 rounded square, then the name 38 pixels in. The width is 38 plus the name's width
    // plus 2.
    return new Cell(QSize(38 + int(textWidth(name, Font::small())) + 2, 30),
                    [=](QPainter& p, const QRectF& r) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(color);
                        p.drawPath(roundedRect(QRectF(r.left(), r.top(), 30, 30), 7));
                        p.setFont(Font::small());
                        p.setPen(Qt::white);
                        p.drawText(r.adjusted(38, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, name);
                    });
}

// One selectable row: its surface, a tick and a title.
Cell* surfaceRow(const QString& title, RowSurfaceStyle style, TickBox::Mark mark) {
    // 440 wide, which fills the 480-wide island inside its 20-pixel margins. The 22-pixel tick
    // sits 9 from the top, centred in the 40-high row (9 + 22 + 9).
    return new Cell(QSize(440, 40), [=](QPainter& p, const QRectF& r) {
        paintRowSurface(p, r, style, style.isOn ? 1 : 0, style.isOver ? 1 : 0);
        // The scale a mark comes to rest at with motion on, so a ticked box shows enlarged.
        TickBox::paint(p, QRectF(r.left() + 8, r.top() + 9, 22, 22), mark,
                       TickBox::scaleFor(mark, false));
        p.setFont(Font::text());
        p.setPen(Qt::white);
        p.drawText(r.adjusted(40, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, title);
    });
}

QWidget* sheet() {
    // A black 480-wide island holding every sample in one column. The caller owns the returned
    // widget; everything in it is parented through the layouts.
    auto* island = new QWidget;
    island->setFixedWidth(480);
    QPalette black = island->palette();
    black.setColor(QPalette::Window, Qt::black);
    island->setPalette(black);
    island->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(island);
    column->setContentsMargins(20, 20, 20, 24);
    column->setSpacing(8);

    column->addWidget(new SectionHead("Brand", true, {}, new SmallButton("Rescan")));
    auto* marks = row(column);
    // The mark at 16 and at 48 pixels, then at 48 in lilac.
    marks->addWidget(
        new Cell(QSize(16, 16), [](QPainter& p, const QRectF& r) { Brand::paintMark(p, r); }));
    marks->addWidget(
        new Cell(QSize(48, 48), [](QPainter& p, const QRectF& r) { Brand::paintMark(p, r); }));
    marks->addWidget(new Cell(QSize(48, 48), [](QPainter& p, const QRectF& r) {
        Brand::paintMark(p, r, Brand::lilac());
    }));
    marks->addStretch();
    auto* colours = row(column);
    colours->addWidget(swatch(Brand::orange(), "orange #FF5A1F"));
    colours->addWidget(swatch(Brand::lilac(), "lilac #E9D8FF"));
    colours->addWidget(swatch(Brand::ink(), "ink #2A0A1E"));
    colours->addStretch();

    column->addWidget(new SectionHead("Fonts"));
    column->addWidget(text("Section: 15 semibold 0123456789", Font::section()));
    column->addWidget(text("Text: 14 regular 0123456789", Font::text()));
    column->addWidget(text("Bold: 14 semibold 0123456789", Font::bold()));
    column->addWidget(
        text("Small: 13 regular, secondary", Font::small(), withOpacity(Qt::white, 0.72)));
    auto* big = row(column);
    big->addWidget(text("", Font::text()));
    big->addWidget(new Cell(QSize(300, 110), [](QPainter& p, const QRectF& r) {
        p.setPen(Brand::orange());
        // "42" at 108 pixels with "GB" at 40 pixels beside it, 130 to the right and 22 lower.
        p.setFont(Font::compressed(108));
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, "42");
        p.setFont(Font::compressed(40));
        p.drawText(r.adjusted(130, 22, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, "GB");
    }));
    big->addStretch();

    column->addWidget(new SectionHead("Symbols and links"));
    auto* symbols = row(column, 18);
    // All six symbols at size 17 each fit a 20 × 20 cell, since 0.9 × 17 = 15.3.
    for (const char* name : {"minus", "checkmark", "plus", "chevron.right", "gearshape",
                             "exclamationmark.triangle.fill"})
        symbols->addWidget(new Cell(QSize(20, 20), [name](QPainter& p, const QRectF& r) {
            Symbols::paint(p, name, r.center(), 17, Font::Weight::regular, Qt::white);
        }));
    symbols->addStretch();
    auto* links = row(column, 20);
    links->addWidget(new LinkButton("Add folder…", QStringLiteral("plus"), Font::section(), {}));
    links->addWidget(new LinkButton("Open Settings", std::nullopt, Font::section(), {}));
    // A live link shows hover only under the pointer, so the hovered state is drawn from its
    // layout in a cell of the layout's size.
    const LinkLayout hovered = layoutLink("Hovered link", std::nullopt, Font::section());
    links->addWidget(new Cell(hovered.size.toSize(), [hovered](QPainter& p, const QRectF&) {
        paintLink(p, hovered, "Hovered link", std::nullopt, Font::section(), true);
    }));
    links->addStretch();

    column->addWidget(new SectionHead("Ticks and rows"));
    auto* ticks = row(column);
    // Live tick boxes, each starting at its mark's scale.
    for (const auto mark : {TickBox::Mark::off, TickBox::Mark::some, TickBox::Mark::on})
        ticks->addWidget(new TickBox(mark));
    ticks->addStretch();
    // The six rows show the style's isOn and isOver flags, its optional share and its last flag,
    // mostly one at a time, each with a fitting mark.
    column->addWidget(
        surfaceRow("At rest", {false, false, std::nullopt, false}, TickBox::Mark::off));
    column->addWidget(
        surfaceRow("Hovered", {false, true, std::nullopt, false}, TickBox::Mark::off));
    column->addWidget(surfaceRow("Ticked", {true, false, std::nullopt, false}, TickBox::Mark::on));
    column->addWidget(surfaceRow("Share of 40 %", {false, false, 0.4, false}, TickBox::Mark::off));
    column->addWidget(
        surfaceRow("Ticked, share of 0", {true, false, 0.0, false}, TickBox::Mark::some));
    column->addWidget(
        surfaceRow("Increased contrast", {false, false, std::nullopt, true}, TickBox::Mark::off));

    column->addWidget(new SectionHead("Pickers and switches"));
    column->addWidget(new Segments({"1 hour", "3 hours", "6 hours"}, 1, "Signal before"));
    // Two segments drawn straight through the layout and paint functions rather than as a widget.
    column->addWidget(new Cell(QSize(440, 32), [](QPainter& p, const QRectF& r) {
        paintSegments(p, layoutSegments(r, 2), {"Notch", "Tray"}, 0, 0, true);
    }));
    auto* switches = row(column);
    switches->addWidget(new LilacSwitch("Off", false));
    switches->addWidget(new LilacSwitch("On", true));
    switches->addWidget(caption("Switches off and on", island));
    switches->addStretch();

    column->addWidget(new SectionHead("Buttons"));
    auto* small = row(column, 8);
    small->addWidget(new SmallButton("Stop"));
    // Pressed, hovered and contrast buttons show only under the pointer or keys, so they are drawn
    // as cells.
    for (const auto& [title, style] :
         {std::pair{QString("Hovered"), SmallButtonStyle{false, true, false, false}},
          {QString("Pressed"), SmallButtonStyle{true, false, false, false}},
          {QString("Contrast"), SmallButtonStyle{false, false, false, true}}})
        small->addWidget(
            new Cell(QSize(96, 32), [title = title, style = style](QPainter& p, const QRectF& r) {
                // The two numbers follow the style's pressed and hovered flags.
                paintSmallButton(p, r, style, title, Qt::white, style.isPressed ? 1 : 0,
                                 style.isOver ? 1 : 0);
            }));
    small->addStretch();
    column->addWidget(new MainButton("Move 12.4 GB to the Trash", true));
    column->addWidget(new MainButton("Look again", false));
    auto* disabled = new MainButton("Nothing to clean", true);
    // A disabled main button, drawn in its disabled state.
    disabled->setEnabled(false);
    column->addWidget(disabled);

    column->addWidget(new SectionHead("Keyboard focus"));
    // The one mark around whichever control has the keyboard focus.
    column->addWidget(new Cell(QSize(440, 52), [](QPainter& p, const QRectF& r) {
        // Each control is painted and then ringed by paintFocusMark with its own shape and corner
        // radius: the button at 9, the switch's capsule at half its height, the main button at 12.
        const QRectF small(r.left() + 4, r.top() + 10, 72, 32);
        paintSmallButton(p, small, {}, "Stop", Qt::white, 0, 0);
        paintFocusMark(p, {small, 9});
        const QRectF toggle(small.right() + 16, r.top() + 12, LilacSwitchStyle::width,
                            LilacSwitchStyle::height);
        paintLilacSwitch(p, toggle, 1);
        paintFocusMark(p, {lilacSwitchCapsule(toggle), LilacSwitchStyle::height / 2});
        const QRectF main(toggle.right() + 16, r.top() + 6, 120, 40);
        paintMainButton(p, main, {true, true, false, false}, "Continue", 1);
        paintFocusMark(p, {main, 12});
        const LinkLayout link = layoutLink("Select all", std::nullopt, Font::section());
        // The link is drawn at its own origin, so the painter is moved there and focusOutline is
        // given in the link's own coordinates. save and restore keep the move from reaching the
        // caller.
        p.save();
        p.translate(main.right() + 20, r.top() + (r.height() - link.size.height()) / 2);
        paintLink(p, link, "Select all", std::nullopt, Font::section(), false);
        paintFocusMark(p, link.focusOutline());
        p.restore();
    }));
    column->addWidget(new Cell(QSize(440, 40), [](QPainter& p, const QRectF& r) {
        const SegmentsLayout layout = layoutSegments(r.adjusted(4, 4, -4, 0), 3);
        paintSegments(p, layout, {"15 min", "30 min", "Off"}, 1, 1, false);
        // A segments focus ring goes around the whole track, not one segment.
        paintFocusMark(p, {layout.track, 9});
    }));

    column->addWidget(new SectionHead("Fitted scroll"));
    // Eight 40-high rows come to 320 pixels, more than the 120 shown, so the view scrolls and its
    // bottom fades. Row 2 is ticked.
    auto* scroll = new FittedScroll(120);
    auto* content = new QWidget;
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    for (int i = 1; i <= 8; ++i)
        lines->addWidget(surfaceRow(
            QString("Row %1 of 8: the bottom fades while more lies below").arg(i),
            {i == 2, false, std::nullopt, false}, i == 2 ? TickBox::Mark::on : TickBox::Mark::off));
    scroll->setContent(content);
    column->addWidget(scroll);
    return island;
}

bool save(const QImage& image, const QDir& out, const QString& name) {
    // Adds ".png" to the name. On success the path goes to standard output; on failure an error
    // goes to standard error. The returned flag lets callers chain saves with &=.
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (!image.save(path)) {
        std::fprintf(stderr, "brindlecap_screens: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The top of a 1440 x 900 screen (or a smaller one) with a 24-high top panel, and a tray when
// `tray` says so whose icon sits a little right of the middle (clicked there once).
constexpr int kScreenWidth = 1440, kScreenHeight = 900, kBar = 24;
// At x 1440 / 2 + 150 = 870, in the middle of the 24-high bar.
constexpr QPoint kItem(kScreenWidth / 2 + 150, kBar / 2);

PanelDesktop screen(const bool& tray, QSize size = {kScreenWidth, kScreenHeight}) {
    PanelDesktop desktop;
    // The available area runs from the bottom of the bar down: on a 1440 × 900 screen, y 24 with
    // height 876.
    desktop.screens = [size] {
        return std::vector<Placement::Screen>{
            {QRect(QPoint(0, 0), size), QRect(0, kBar, size.width(), size.height() - kBar)}};
    };
    // The flag is read by reference on every call, so the caller can change it later and the
    // desktop follows. The caller's flag must outlive the desktop.
    desktop.trayAvailable = [&tray] { return tray; };
    desktop.compositor = [] { return true; };
    // The pointer always reports the status item's place, so anything placed from the pointer
    // lands there.
    desktop.pointer = [] { return kItem; };
    return desktop;
}

// Lets posted refreshes and layouts run with every motion cut short, then draws the top of the
// screen around the island down to a little below it: a grey desktop, the top panel with the
// status item when there is one, and the panel window where it is placed.
QImage picture(PanelController& controller, int screenWidth = kScreenWidth) {
    // With reduced motion on, events run in 20 ms slices for at least 150 ms so that every
    // animation ends at once. Motion is then turned back on and one more pass runs.
    DesktopSettings::shared().setReduceMotion(true);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 150) QApplication::processEvents(QEventLoop::AllEvents, 20);
    DesktopSettings::shared().setReduceMotion(false);
    QApplication::processEvents();

    Panel& panel = controller.panel();
    // As an opened panel does, the window itself holds the keyboard: no control shows the focus.
    if (panel.isVisible()) panel.setFocus(Qt::ActiveWindowFocusReason);
    QApplication::processEvents();
    const QRectF island = controller.island().currentFrame().rect;
    // At least 60 high, and otherwise 36 below the island's bottom: if the panel is at y 0 and the
    // island ends at 40, the image is 76 high.
    const int height = std::max(60, int(panel.y() + island.bottom()) + 36);
    constexpr int width = 560;
    // The view is centred on the island when the panel shows, and on the screen otherwise.
    const int centre = panel.isVisible() ? panel.x() + int(island.center().x()) : screenWidth / 2;
    // Keeps the 560-wide view on the screen: on a 960-wide screen centred at 480, left is 200.
    // With the island far left, left is 0.
    const int left = std::clamp(centre - width / 2, 0, screenWidth - width);
    // Twice the pixels at a device pixel ratio of 2, so the painting stays in logical coordinates.
    QImage image(QSize(width, height) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, width, height), QColor(0x6b, 0x72, 0x80));
    painter.fillRect(QRect(0, 0, width, kBar), QColor(0x2b, 0x2f, 0x36));
    if (controller.item())
        Brand::paintMark(painter, QRectF(kItem.x() - left - 8, kItem.y() - 8, 16, 16));
    painter.end();
    // `render` puts the top left of what it paints, the window's mask, at the offset given.
    const QRegion painted = panel.mask().isEmpty() ? QRegion(panel.rect()) : panel.mask();
    if (panel.isVisible())
        panel.render(&image, panel.pos() - QPoint(left, 0) + painted.boundingRect().topLeft(),
                     QRegion(), QWidget::DrawChildren);
    return image;
}

// ---- Settings and setup: their pages in the island, and each page at full length on its own
// (the island scrolls Settings), once with every problem line showing.

// An installer that finds the application outside the install folders and cannot add its menu
// entry.
struct Outside final : Installer {
    // Reports not installed, fails to copy the menu entry, answers a finished open with false at
    // once and ignores quit.
    bool isInstalled() override { return false; }
    std::optional<InstallPart> copy() override { return InstallPart::menuEntry; }
    void open(std::function<void(bool)> done) override { done(false); }
    void quit() override {}
};

// The page's content 440 wide on the black island, 20 in from its sides, at its full height. A
// page that keeps its own sides off the island gets the island's whole width, and its overreach.
QImage pageAlone(QWidget* page, int margin = 20) {
    // The island lives on the stack. The page is parented to it, so it is deleted when this
    // function returns.
    QWidget island;
    island.setFixedWidth(480);
    QPalette black = island.palette();
    black.setColor(QPalette::Window, Qt::black);
    island.setPalette(black);
    island.setAutoFillBackground(true);
    page->setParent(&island);
    const auto* islandPage = qobject_cast<IslandPage*>(page);
    // A page that reaches past its sides is made that much taller at both ends and placed that
    // much higher.
    const int reach = islandPage ? islandPage->overreach() : 0;
    const int width = 480 - 2 * margin;
    // Shown first, and events are run, so the page's layout is ready before it is measured.
    island.show();
    QApplication::processEvents();
    const int height = page->heightForWidth(width);
    // With margin 20 the page is 440 wide; with margin 0 it spans all 480.
    page->setGeometry(margin, 16 - reach, width, height + 2 * reach);
    // 16 above the page and 20 below it.
    island.resize(480, 16 + height + 20);
    island.setFocus();  // the window's own: no control shows the focus
    QApplication::processEvents();
    QImage image(island.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    island.render(&image);
    return image;
}

bool settingsPictures(const QDir& out) {
    screens::Fixture fixture;
    AppModel& model = fixture.model();
    fixture.filled();
    // Reports whether there is a notch and that there is no tray.
    const auto facts = [] { return PlaceFacts{AppModel::hasNotch(), false}; };
    // The filled fixture's Settings page before any problem is set.
    bool ok = save(pageAlone(new PrefsView(model, facts, [] {})), out, "settings-full");
    // A short folder and a long one, so the rows show wrapping or cutting.
    model.chosenFolders.set(std::vector<std::string>{
        "/nonexistent/home/code",
        "/nonexistent/home/work/clients/northwind-traders/projects/2025/storefront-services"});
    model.presence.set({{corvale::Tool::claude, corvale::ToolPresence::found},
                        {corvale::Tool::codex, corvale::ToolPresence::missing}});
    // Every problem line is set before the second picture.
    model.folderProblem.set(QStringLiteral("Choose a folder inside your home folder."));
    model.watchProblem.set(QStringLiteral("That isn't the codex command."));
    model.hotkeyProblem.set(QStringLiteral("⌃⌥Space is already used by another app."));
    model.loginProblem.set(
        QStringLiteral("That didn't work. Check that ~/.config/autostart can be written."));
    model.settingsProblem.set(
        QStringLiteral("Settings can't be saved to ~/.config/Brindlecap/settings.json (No space "
                       "left on device), so changes last until Brindlecap quits."));
    ok &= save(pageAlone(new PrefsView(model, facts, [] {})), out, "settings-problems");

    // A second model on the same services, but with an installer that fails.
    Services services = model.services();
    services.installer = std::make_shared<Outside>();
    AppModel outside(services);
    const auto moved = outside.moveToApplications();  // fails at once, with the longest problem
    Anchor anchor;
    anchor.setIsNotch(true);
    // Margin 0 gives the setup page the island's whole width.
    ok &= save(pageAlone(new SetupView(outside, anchor, facts), 0), out, "setup-move");
    return ok;
}

// The first setup step, with its move row, in the island on a 960 x 540 screen (1920 x 1080 at
// scale 2): the step scrolls and the buttons stay in view.
bool shortScreenPictures(const QDir& out) {
    screens::Fixture fixture;
    Services services = fixture.model().services();
    services.installer = std::make_shared<Outside>();
    AppModel model(services);
    model.place.set(AppModel::Place::notch);
    // Half of 1920 × 1080, so the setup step has too little height and scrolls.
    constexpr QSize small(960, 540);
    const bool tray = false;
    PanelController controller(model, screen(tray, small));
    addAllPages(
        controller.pages(), model, controller.anchor(),
        [] { return PlaceFacts{AppModel::hasNotch(), false}; }, [] {});
    // Setup and step are set before the panel opens.
    model.isSetup.set(true);
    model.step.set(0);
    model.isOpen.set(true);
    controller.layout();
    // The screen width is passed on so the view is clamped to the smaller screen.
    return save(picture(controller, small.width()), out, "open-setup-short");
}

bool islandPictures(const QDir& out) {
    screens::Fixture fixture;
    AppModel& model = fixture.model();
    model.place.set(AppModel::Place::notch);
    // Lives for the whole function, because the desktop and the place facts read it by reference.
    bool tray = false;
    PanelController controller(model, screen(tray));
    addAllPages(
        controller.pages(), model, controller.anchor(),
        [&tray] {
            return PlaceFacts{AppModel::hasNotch(), tray};
        },
        [] {});
    // Lays the controller out again for each scene before drawing it.
    const auto shoot = [&](const QString& name) {
        controller.layout();
        return save(picture(controller), out, name);
    };
    // &= keeps going after a failed picture, so every picture in the group is attempted.
    bool ok = true;
    fixture.plain();
    ok &= shoot(QStringLiteral("island-closed"));
    fixture.filled();
    ok &= shoot(QStringLiteral("island-glance"));
    fixture.signal();
    ok &= shoot(QStringLiteral("island-signal"));
    for (const auto& [tab, name] : {std::pair{AppModel::Tab::disk, "open-disk"},
                                    {AppModel::Tab::running, "open-running"},
                                    {AppModel::Tab::usage, "open-usage"},
                                    {AppModel::Tab::settings, "open-settings"}}) {
        // open() starts again from filled(), so each tab gets the same data.
        fixture.open(tab);
        ok &= shoot(QString::fromLatin1(name));
    }
    for (const auto& [scene, name] :
         {std::pair{screens::Fixture::Usage::both, "usage-both"},
          {screens::Fixture::Usage::trial, "usage-trial"},
          {screens::Fixture::Usage::oneUnanswered, "usage-one-unanswered"},
          {screens::Fixture::Usage::noneInstalled, "usage-none-installed"}}) {
        fixture.openUsage(scene);
        ok &= shoot(QString::fromLatin1(name));
    }
    for (const int step : {0, 1}) {
        fixture.openSetup(step);
        ok &= shoot(QStringLiteral("open-setup-%1").arg(step + 1));
    }
    ok &= shootListPages(model, shoot);
    // Under the status item: only a signal shows while closed.
    tray = true;
    model.place.set(AppModel::Place::menuBar);
    controller.layout();
    // Acts as one click on the status item, when there is one.
    if (QSystemTrayIcon* item = controller.item()) Q_EMIT item->activated(QSystemTrayIcon::Trigger);
    fixture.signal();
    ok &= shoot(QStringLiteral("item-signal"));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brindlecap_screens OUTDIR\n");
        return 2;
    }
    // Must be set before QApplication is made, since the platform is chosen when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform has no window masks, stacking or tray, and the pictures need no
    // runtime folder: those warnings say nothing here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        // These three warnings are dropped, debug messages are dropped, and everything else goes
        // to standard error.
        if (message.startsWith(QStringLiteral("This plugin does not support")) ||
            message.startsWith(QStringLiteral("QStandardPaths:")) ||
            message.contains(QStringLiteral("systemTrayWindowChanged")))
            return;
        if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath(".") makes OUTDIR along with any missing parents.
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "brindlecap_screens: cannot make the folder %s\n", argv[1]);
        return 1;
    }

    QWidget* look = sheet();
    // The size is taken from the layout's hint so the whole column shows.
    look->adjustSize();
    look->resize(look->sizeHint());
    QImage image(look->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // The black fill is under anything the island itself leaves unpainted.
    image.fill(Qt::black);
    look->render(&image);
    // The sheet and its children are deleted together, before the island pictures are taken.
    delete look;
    // && stops at the first group that fails, so later groups are skipped. Within a group, the
    // pictures keep going.
    const bool ok = save(image, out, QStringLiteral("look")) && islandPictures(out) &&
                    settingsPictures(out) && shortScreenPictures(out);
    return ok ? 0 : 1;
}
