#pragma once

class QWidget;

namespace brindlecap {

// The desktop settings as the components read them: `still` drops animations and press scales,
// `contrast` adds outlines and stronger fills.
bool still();
bool contrast();

// Repaints the widget whenever either setting changes.
void repaintOnLookChange(QWidget& widget);

}  // namespace brindlecap
