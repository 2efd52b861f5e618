/*
 * Fills a table with one picture cell per emoticon and, while doing so, records which id a cell
 * has and which key name belongs to which resource path. Sending turns a path into a key,
 * receiving turns a key back into an image element, and both depend on the maps that load() fills:
 * before it, a path gives no key and a received key shrinks to its bare name. Cells keep their
 * ids, so a change of language only renews the tool tips.
 */
#include "ui/panels/chat/KVEmotionGrid.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QPixmap>

#include "app/database/TblEmotion.h"
#include "app/shell/KVLanguager.h"

namespace {
// The position decides the id: the first entry belongs to 201 and the 35th to 235, so an entry
// inserted in between would shift all tips behind it. The macro only marks the texts; tipOf()
// translates them at each call, in the language then in use.
const char* const kTips[] = {
    QT_TRANSLATE_NOOP("QObject", "NO"),   QT_TRANSLATE_NOOP("QObject", "OK"),
    QT_TRANSLATE_NOOP("QObject", "举手"), QT_TRANSLATE_NOOP("QObject", "偷笑"),
    QT_TRANSLATE_NOOP("QObject", "再见"), QT_TRANSLATE_NOOP("QObject", "发呆"),
    QT_TRANSLATE_NOOP("QObject", "咖啡"), QT_TRANSLATE_NOOP("QObject", "哭"),
    QT_TRANSLATE_NOOP("QObject", "囧"),   QT_TRANSLATE_NOOP("QObject", "坏笑"),
    QT_TRANSLATE_NOOP("QObject", "大笑"), QT_TRANSLATE_NOOP("QObject", "强"),
    QT_TRANSLATE_NOOP("QObject", "得意"), QT_TRANSLATE_NOOP("QObject", "微笑"),
    QT_TRANSLATE_NOOP("QObject", "心动"), QT_TRANSLATE_NOOP("QObject", "心碎"),
    QT_TRANSLATE_NOOP("QObject", "握手"), QT_TRANSLATE_NOOP("QObject", "无语"),
    QT_TRANSLATE_NOOP("QObject", "晕"),   QT_TRANSLATE_NOOP("QObject", "汗"),
    QT_TRANSLATE_NOOP("QObject", "淡定"), QT_TRANSLATE_NOOP("QObject", "猪头"),
    QT_TRANSLATE_NOOP("QObject", "生气"), QT_TRANSLATE_NOOP("QObject", "疑问"),
    QT_TRANSLATE_NOOP("QObject", "色"),   QT_TRANSLATE_NOOP("QObject", "花"),
    QT_TRANSLATE_NOOP("QObject", "苦闷"), QT_TRANSLATE_NOOP("QObject", "衰"),
    QT_TRANSLATE_NOOP("QObject", "调皮"), QT_TRANSLATE_NOOP("QObject", "酒杯"),
    QT_TRANSLATE_NOOP("QObject", "闭嘴"), QT_TRANSLATE_NOOP("QObject", "难过"),
    QT_TRANSLATE_NOOP("QObject", "饭"),   QT_TRANSLATE_NOOP("QObject", "骷髅"),
    QT_TRANSLATE_NOOP("QObject", "鼓掌"),
};
constexpr int kFirstId = 201;
constexpr int kColumns = 9;
constexpr int kCell = 36;

// "huaix" of ":/emotion/image/expression/huaix.gif".
QString keyNameOfPath(const QString& path) {
    const int dot = path.lastIndexOf('.');
    if (dot < 0) return QString();
    // Searches backwards from the dot, so the name is the last path component without its
    // extension. A path lacking either character gives an empty name.
    const int slash = path.lastIndexOf('/', dot);
    if (slash < 0) return QString();
    return path.mid(slash + 1, dot - slash - 1).toLower();
}
}  // namespace

class KVEmotionGridPrivate {
public:
    KVEmotionGrid* owner = nullptr;
    bool loaded = false;
    // The table owns the cell widgets; these pointers only identify them.
    QMap<QWidget*, int> cellIds;
    QMap<QString, QString> pathByKey;
    QMap<QString, QString> keyByPath;
    const QString prefix = QStringLiteral("/:E");
};

KVEmotionGrid::KVEmotionGrid(QWidget* parent) : QTableWidget(parent), d(new KVEmotionGridPrivate) {
    Q_INIT_RESOURCE(emotion);
    d->owner = this;
    setAttribute(Qt::WA_AlwaysShowToolTips);
    connect(KVLanguager::instance(), &KVLanguager::languageChanged, this, &KVEmotionGrid::retranslate);
}

KVEmotionGrid::~KVEmotionGrid() {
    // Cut first, because retranslate() reads d, which is released after this body.
    disconnect(KVLanguager::instance(), &KVLanguager::languageChanged, this, &KVEmotionGrid::retranslate);
}

QString KVEmotionGrid::tipOf(int id) {
    const int i = id - kFirstId;
    if (i < 0 || i >= int(sizeof kTips / sizeof kTips[0])) return QString();
    return QCoreApplication::translate("QObject", kTips[i]);
}

bool KVEmotionGrid::load() {
    if (d->loaded) return true;
    QVector<CDtaEmotion> rows;
    // Fails before the table or the maps are touched, and loaded stays false, so a later call
    // starts afresh.
    if (!CTblEmotion::instance()->getEmotionsBy("default", &rows, false)) return false;
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setColumnCount(kColumns);
    for (int c = 0; c < kColumns; ++c) setColumnWidth(c, kCell);
    int column = 0;
    for (int k = 0; k < rows.size(); ++k) {
        // Each ninth emoticon opens a row: ten of them make one row of nine and one of a single
        // cell.
        if (k % kColumns == 0) {
            insertRow(rowCount());
            setRowHeight(rowCount() - 1, kCell);
            column = 0;
        }
        const CDtaEmotion& row = rows[k];
        auto* cell = new QWidget;
        cell->setToolTip(tipOf(row.id));
        auto* layout = new QHBoxLayout(cell);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setAlignment(Qt::AlignCenter);
        auto* label = new QLabel(cell);
        label->setMaximumSize(30, 30);
        label->setScaledContents(true);
        label->setPixmap(QPixmap(row.qrc_path));
        layout->addWidget(label);
        setCellWidget(rowCount() - 1, column, cell);
        d->cellIds.insert(cell, row.id);
        const QString name = keyNameOfPath(row.qrc_path);
        // Names are stored in lower case, the form protocalKeyToQrcKey() yields. If two paths
        // share a name, the later one is shown for it.
        d->pathByKey.insert(name, row.qrc_path);
        d->keyByPath.insert(row.qrc_path, name);
        ++column;
    }
    d->loaded = true;
    return true;
}

int KVEmotionGrid::getEmotionId(const QModelIndex& index) const {
    if (!index.isValid()) return -1;
    QWidget* cell = cellWidget(index.row(), index.column());
    return cell ? d->cellIds.value(cell, -1) : -1;
}

QString KVEmotionGrid::createProtocalkeyByQrcPath(const QString& path) const {
    auto it = d->keyByPath.constFind(path);
    if (it == d->keyByPath.constEnd()) return QString();
    // The number counts the name and both brackets, which tells translateMessage() where the key
    // ends.
    return d->prefix + QString::number(it->size() + 2) + '(' + it->toUpper() + ')';
}

QString KVEmotionGrid::protocalKeyToQrcKey(QString key) const {
    const int open = key.indexOf('(');
    const int close = key.lastIndexOf(')');
    // Without a proper pair of brackets the rest after "(" is used, or the whole key if there is
    // none: "/:Ex" gives "/:ex".
    if (open < 0 || close <= open) return key.mid(open + 1).toLower();
    return key.mid(open + 1, close - open - 1).toLower();
}

QString KVEmotionGrid::getQrcPathByKey(const QString& name) const {
    auto it = d->pathByKey.constFind(name);
    if (it == d->pathByKey.constEnd()) return name;
    return QStringLiteral("<img src=\"") + *it + QStringLiteral("\" />");
}

QString KVEmotionGrid::translateMessage(const QString& text) const {
    QString out = text;
    int from = 0;
    // Every replacement either shortens the text or moves the search past an image element
    // that holds no prefix, so the loop ends; the bound keeps it so on any input.
    for (int guard = 0; guard <= text.size(); ++guard) {
        const int at = out.indexOf(d->prefix, from);
        if (at < 0) break;
        const int digitAt = at + d->prefix.size();
        // Without a digit after the prefix this stays 0, and four characters are taken as the key.
        int n = 0;
        if (digitAt < out.size() && out[digitAt] >= '0' && out[digitAt] <= '9')
            n = out[digitAt].unicode() - '0';
        // Prefix and digit make 4, the digit counts the rest: "/:E7(HUAIX)" has 7 + 4 = 11
        // characters. A key cut off at the end of the text is limited to what is there.
        const int length = qMin(n + 4, out.size() - at);
        const QString key = out.mid(at, length);
        const QString replacement = getQrcPathByKey(protocalKeyToQrcKey(key));
        out.replace(at, length, replacement);
        // Neither an image element nor a lower-cased name holds the prefix again.
        from = at;
    }
    return out;
}

void KVEmotionGrid::retranslate() {
    for (auto it = d->cellIds.constBegin(); it != d->cellIds.constEnd(); ++it)
        it.key()->setToolTip(tipOf(it.value()));
}
