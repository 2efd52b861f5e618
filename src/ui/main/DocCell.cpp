/*
 * Fills a row's labels from the values its setters receive and keeps just what later calls need:
 * the raw upload time, for ordering rows and for formatting the date again, and the id and
 * service, for the deletion. That state sits in the private class, which writes to the form as a
 * friend. A deletion runs from the menu action through a question answered by callback to the
 * service, and ends in the cellDeleted signal.
 */
#include "ui/main/DocCell.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QPointer>

#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "ui/main/DocCellIconProvider.h"
#include "ui/main/PlainText.h"
#include "ui_DocCell.h"

namespace {
// The widest a name is shown, in the title's font.
constexpr int kTitleWidthPx = 190;
}  // namespace

class DocCellPrivate {
public:
    explicit DocCellPrivate(DocCell* q) : q(q) {}

    // Asks first; OK deletes the document and takes the row out at once.
    void remove() {
        // The row may be destroyed while the question is open; the guarded pointer is then null
        // and the answer is dropped.
        const QPointer<DocCell> self(q);
        MessageboxManage::instance()->question(
            5,
            [self](MessageBoxReply reply) {
                if (reply != 0 || !self) return;
                // The row is reported deleted without waiting for the library's confirmation,
                // which DocImpl::OnDelFile() ignores anyway.
                if (self->d->docImpl) self->d->docImpl->deleteFile(self->d->guid);
                emit self->cellDeleted();
            },
            DocCell::tr("Korvani"), DocCell::tr("是否删除选中文件"), MeessageBoxCell::OkButton,
            q->parentWidget(), KV::QUESTION, QPoint());
    }

    void showTime() {
        q->ui->DocCell_timeLabel->setText(GuiCommon::formatDateFunc(long(uploadTime)) + QLatin1Char(' ') +
                                          GuiCommon::GMTToLocal(long(uploadTime)));
    }

    DocCell* q;
    int64_t uploadTime = 0;
    DocImpl* docImpl = nullptr;
    GUID guid{};
    QAction* deleteAction = nullptr;
};

DocCell::DocCell(QWidget* parent)
    : FilterListCell(parent), ui(std::make_unique<Ui_DocCell>()), d(std::make_shared<DocCellPrivate>(this)) {
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    d->deleteAction = new QAction(this);
    addMenuAction(d->deleteAction);
    connect(d->deleteAction, &QAction::triggered, this, [this] { d->remove(); });
    d->deleteAction->setText(tr("删除文档"));
}

DocCell::~DocCell() = default;

void DocCell::setTitle(const QString& title) {
    QLabel* label = ui->DocCell_titleLabel;
    // The name is measured in the style sheet's font, which polishing applies.
    label->ensurePolished();
    label->setText(label->fontMetrics().elidedText(title, Qt::ElideRight, kTitleWidthPx));
    label->setToolTip(uimain::plainToolTip(title));
    // The last dot counts: "a.tar.gz" gives "gz", and a name ending in a dot gives an empty
    // extension. Without a dot the label keeps the picture it had.
    const int dot = title.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        ui->DocCell_imageLabel->setPixmap(DocCellIconProvider::getPixmapByExtension(title.mid(dot + 1)));
}

void DocCell::setUploadTime(const long& time) {
    d->uploadTime = time;
    d->showTime();
}

void DocCell::setSize(const QString& size) {
    ui->DocCell_memeryLabel->setText(size);
}

void DocCell::setGUID(GUID guid) {
    d->guid = guid;
}

void DocCell::setDocImpl(DocImpl* docImpl) {
    d->docImpl = docImpl;
}

long DocCell::uploadTime() const {
    return long(d->uploadTime);
}

QString DocCell::getFilterValue() const {
    return ui->DocCell_titleLabel->text();
}

void DocCell::retranslate() {
    d->showTime();
    d->deleteAction->setText(tr("删除文档"));
}

void DocCell::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    FilterListCell::changeEvent(event);
}
