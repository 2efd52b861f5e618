/*
 * Draws a contact row straight from the roles that LinkmanListItem stores, with no widget per row.
 * The base class paints first, then the separator, name, avatar and presence go on top at fixed
 * offsets from the row's top edge. The user state steers the layout: -1 leaves out the presence
 * part and lowers the name, while 0 to 2 pick an entry of the presence table.
 */
#include "ui/contacts/LinkmanItemDelegate.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include "app/shell/GuiCommon.h"
#include "ui/contacts/LinkmanListItem.h"
#include "ui/contacts/LinkmanResources.h"

namespace {

constexpr int kRowWidth = 335;
constexpr int kRowHeight = 80;
constexpr int kNameX = 76;
// The name ends at x = 76 + 200 = 276, clear of the registered mark that starts at 300.
constexpr int kNameWidth = 200;

// The text is kept untranslated and goes through tr() at paint time, so a language change shows at
// the next repaint. The context given to QT_TRANSLATE_NOOP has to stay the class name, or tr()
// finds no translation.
struct Presence {
    const char* icon;
    const char* text;
    const char* colour;
};

// The presence line of states 0, 1 and 2; other states have none.
const Presence* presenceOf(int state) {
    static const Presence kTable[] = {
        {":/im/image/skin/im/offLine.png", QT_TRANSLATE_NOOP("LinkmanItemDelegate", "离线"), "#b3b3b3"},
        {":/im/image/skin/im/onLine.png", QT_TRANSLATE_NOOP("LinkmanItemDelegate", "在线"), "#00cc33"},
        {":/im/image/skin/im/inMeeting.png", QT_TRANSLATE_NOOP("LinkmanItemDelegate", "开会中"), "#ff0000"},
    };
    // The state is the table index, so the order of the entries matters; the range check keeps -1
    // or 3 from reading outside the table.
    return state >= 0 && state <= 2 ? &kTable[state] : nullptr;
}

}  // namespace

LinkmanItemDelegate::LinkmanItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    contacts::initResources();
}

QSize LinkmanItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(kRowWidth, kRowHeight);
}

void LinkmanItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem copy(option);
    // LinkmanListItem::init sets no display role, so the base class adds no text of its own under
    // the name.
    QStyledItemDelegate::paint(painter, copy, index);
    // The view uses one painter for its rows; without save and restore the pen, brush and font set
    // here would leak into the next row.
    painter->save();

    const QString name = index.data(LinkmanListItem::RemarkNameRole).toString();
    const int state = index.data(LinkmanListItem::UserStateRole).toInt();
    const int top = option.rect.top();

    painter->setPen(QPen(QColor("#ebebeb"), 1));
    painter->drawLine(5, top, 340, top);

    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setPixelSize(14);
    painter->setFont(nameFont);
    painter->setPen(QColor("#505050"));
    // Measured with the font that draws it, otherwise the cut would not fit the 200 pixels.
    const QString shown = QFontMetrics(nameFont).elidedText(name, Qt::ElideRight, kNameWidth);
    // An unregistered contact has no presence line: its name sits lower.
    const QRect nameRect(kNameX, top + (state == -1 ? 33 : 20), kNameWidth, 16);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, shown);

    const QRect avatar(15, top + 18, 50, 50);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::white);
    painter->setBrush(QColor(GuiCommon::getHeaderIconColor1(name)));
    painter->drawEllipse(avatar);

    QFont initialFont(QStringLiteral("Arial"));
    initialFont.setPointSize(18);
    initialFont.setWeight(10);
    painter->setFont(initialFont);
    painter->setPen(Qt::white);
    // Trimming comes first, so "  bob" gives "B"; an empty name leaves a plain circle.
    painter->drawText(avatar, Qt::AlignCenter, name.trimmed().left(1).toUpper());

    if (state != -1) {
        painter->drawPixmap(QRect(300, top + 30, 21, 20),
                            QPixmap(QStringLiteral(":/im/image/skin/im/registed.png")));
        // A state outside the table, such as 3, still gets the registered mark but no icon or
        // text.
        if (const Presence* p = presenceOf(state)) {
            painter->drawPixmap(QPoint(kNameX, top + 42), QPixmap(QString::fromLatin1(p->icon)));
            QFont textFont(QStringLiteral("Arial"));
            textFont.setPointSize(10);
            painter->setFont(textFont);
            painter->setPen(QPen(QBrush(QColor(p->colour)), 1, Qt::SolidLine));
            painter->drawText(QRect(100, top + 40, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, tr(p->text));
        }
    }
    painter->restore();
}
