#include "uikit/TextFit.h"

#include <QRect>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace textfit {
namespace {

// The geometry the form gave the widget, kept on it at the first fit.
const char kFormGeometry[] = "textfit_formGeometry";

QRect formGeometry(QWidget* widget) {
    const QVariant kept = widget->property(kFormGeometry);
    if (kept.isValid()) return kept.toRect();
    widget->setProperty(kFormGeometry, widget->geometry());
    return widget->geometry();
}

}  // namespace

void fitRow(const QList<QWidget*>& row, Qt::Alignment anchor) {
    if (row.isEmpty()) return;
    QList<QRect> form;
    for (QWidget* widget : row) form << formGeometry(widget);
    QList<int> widths;
    int span = 0;
    for (int i = 0; i < row.size(); ++i) {
        row[i]->ensurePolished();
        widths << std::max(form[i].width(), row[i]->sizeHint().width());
        span += widths.last();
        if (i > 0) span += form[i].left() - form[i - 1].right() - 1;
    }
    const int left = form.first().left();
    const int right = form.last().right();
    int x = left;
    if (anchor & Qt::AlignRight) x = right + 1 - span;
    if (anchor & Qt::AlignHCenter) x = (left + right + 1) / 2 - span / 2;
    for (int i = 0; i < row.size(); ++i) {
        if (i > 0) x += form[i].left() - form[i - 1].right() - 1;
        // A form's fixed width is the least it takes, not the most.
        if (row[i]->maximumWidth() < widths[i]) row[i]->setMaximumWidth(widths[i]);
        row[i]->setGeometry(x, form[i].top(), widths[i], form[i].height());
        x += widths[i];
    }
}

}  // namespace textfit
