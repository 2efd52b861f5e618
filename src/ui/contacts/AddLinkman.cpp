#include "ui/contacts/AddLinkman.h"

AddLinkman::AddLinkman(QWidget* parent) : QDialog(parent) {
    if (objectName().isEmpty()) setObjectName(QStringLiteral("AddLinkman"));
    resize(660, 512);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

AddLinkman::~AddLinkman() = default;

void AddLinkman::initUi() {}
