#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <map>

#include "model/app_model.h"

namespace brindlecap {

class FittedScroll;

// The pages the open island shows under its header: the setup's steps and the four tabs.
enum class PageKind { setup, disk, running, usage, settings };
PageKind pageKind(AppModel::Tab tab);

// One page of the open island. The island measures it by its size hint at the island's width
// (heightForWidth where it has one) and measures again whenever it asks for a new layout.
class IslandPage : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The greatest height the page may take; it follows the screen and the header. Pages that
    // scroll inside themselves (Disk, Running) keep to it; the island scrolls the others.
    virtual void setRoom(int room) { (void)room; }
    // How far the page draws beyond its measured height above and below (a fitted scroll reaching
    // past its room): the island makes the page that much taller on each side, its room starting
    // that far below its top.
    virtual int overreach() const { return 0; }
};

// Stands in for a page until it is built: empty, of a fixed height.
class PlaceholderPage : public IslandPage {
    Q_OBJECT

public:
    explicit PlaceholderPage(int height, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, height_}; }

private:
    int height_;
};

// A page the island scrolls (Usage, Settings): its content, padded on each side, in a fitted scroll
// as tall as the content, up to the room.
class ScrolledPage : public IslandPage {
    Q_OBJECT

public:
    ScrolledPage(QWidget* content, int padding, QWidget* parent = nullptr);
    void setRoom(int room) override;
    int overreach() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    FittedScroll* scroll() const { return scroll_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    FittedScroll* scroll_;
};

// Where the island gets its pages: each kind's maker, set by whoever builds that page; a kind
// without one shows a placeholder.
class IslandPages {
public:
    using Maker = std::function<QWidget*()>;
    // Who keeps the page's content off the island's sides: the island (20 on each side), or the
    // page itself.
    enum class Margins { island, own };

    void set(PageKind kind, Maker make, Margins margins = Margins::island) {
        makers_[kind] = {std::move(make), margins};
    }

    // The page for `kind`, framed as the island shows it: Usage and Settings padded and scrolled;
    // Setup, Disk and Running as they are when they are IslandPages (they scroll themselves and
    // keep to their room), else padded.
    IslandPage* make(PageKind kind) const;

    // The placeholders' heights.
    static int placeholderHeight(PageKind kind);

private:
    struct Entry {
        Maker make;
        Margins margins = Margins::island;
    };
    std::map<PageKind, Entry> makers_;
};

}  // namespace brindlecap
