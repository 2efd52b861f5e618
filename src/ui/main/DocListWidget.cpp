/*
 * Turns each addFile signal of the service into a DocCell, placed so that upload times fall from
 * top to bottom. setDocImpl() has to come before init(), which connects only if a service is set.
 * The connection is queued, so GUID is registered as a meta type first and rows are added from the
 * event loop.
 */
#include "ui/main/DocListWidget.h"

#include "ui/main/DocCell.h"

class DocListWidgetPrivate {
public:
    DocListWidget* q = nullptr;
    DocImpl* docImpl = nullptr;
};

DocListWidget::DocListWidget(QWidget* parent)
    : FilterListWidget(parent), d(std::make_shared<DocListWidgetPrivate>()) {
    d->q = this;
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

DocListWidget::~DocListWidget() = default;

void DocListWidget::init() {
    qRegisterMetaType<GUID>("GUID");
    if (d->docImpl)
        connect(d->docImpl, &DocImpl::addFile, this, &DocListWidget::slot_addFile, Qt::QueuedConnection);
    checkEmptyTips();
}

void DocListWidget::setDocImpl(DocImpl* docImpl) {
    d->docImpl = docImpl;
}

void DocListWidget::clearData() {
    clear();
    checkEmptyTips();
}

QString DocListWidget::emptyTips() const {
    return tr("你还没有上传任何文档");
}

QString DocListWidget::noExistTips() const {
    return tr("没有搜索到相匹配的文档信息");
}

void DocListWidget::slot_addFile(QString name, long time, QString size, GUID guid) {
    auto* cell = new DocCell(this);
    cell->setDocImpl(d->docImpl);
    cell->setGUID(guid);
    cell->setTitle(name);
    cell->setUploadTime(time);
    cell->setSize(size);
    cell->show();
    // Rows that are not documents are passed over.
    int row = 0;
    // An equal time does not stop the search: with rows at 30, 20, 20 and 10, a new 20 goes to row
    // 3. If no row is older, row ends at count() and the cell goes last.
    for (; row < count(); ++row) {
        auto* other = qobject_cast<DocCell*>(itemWidget(item(row)));
        if (other && other->uploadTime() < time) break;
    }
    insertCell(row, cell);
    hideTips();
}
