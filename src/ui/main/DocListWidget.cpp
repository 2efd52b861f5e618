#include "ui/main/DocListWidget.h"

class DocListWidgetPrivate {
public:
    DocListWidget* q = nullptr;
    IDocImpl* docImpl = nullptr;
};

DocListWidget::DocListWidget(QWidget* parent)
    : FilterListWidget(parent), d(std::make_shared<DocListWidgetPrivate>()) {
    d->q = this;
    setAttribute(Qt::WA_AlwaysShowToolTips);
}

DocListWidget::~DocListWidget() = default;

void DocListWidget::init() {
    checkEmptyTips();
}

void DocListWidget::setDocImpl(IDocImpl* docImpl) {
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
