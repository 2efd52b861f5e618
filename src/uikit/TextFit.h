// Widens widgets of a fixed-geometry form to their texts: a form drawn for the Chinese texts
// cut the longer English ones.
#pragma once

#include <QList>
#include <Qt>

class QWidget;

namespace textfit {

// Gives each widget of `row` (left to right, one line) at least the width its size hint asks
// for, keeping the gaps between them and the row's `anchor` (Qt::AlignLeft: its left edge,
// Qt::AlignRight: its right edge, Qt::AlignHCenter: its middle). Widths never fall below the
// form's own, which the first call keeps: call it again after every change of text, and a
// shorter text gives the form its own widths back. A maximum width below the text's is raised
// to it. Main thread.
void fitRow(const QList<QWidget*>& row, Qt::Alignment anchor);

}  // namespace textfit
