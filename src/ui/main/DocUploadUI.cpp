/*
 * Shows the progress of one upload and guards the window against closing while the transfer runs.
 * setFileItem() supplies name, size and starting state; process(), failed() and finished() then
 * update the bar and the state text. The title bar's close function, Escape and the message box
 * callbacks meet in closeEvent(), where uploadState, questionPending and closeAllowed decide
 * whether the window closes, stays or asks. A confirmed cancel is only announced with
 * cancelUpload; the transfer is not stopped here.
 */
#include "ui/main/DocUploadUI.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

#include "app/messagebox/MessageboxManage.h"
#include "app/shell/GuiCommon.h"
#include "app/shell/KVErrorMessage.h"
#include "ui/main/UiMainShell.h"
#include "ui_DocUploadUI.h"
#include "uikit/KvTitleBar.h"

namespace {

// Reading ends at n characters, since a field filled to its end has no closing zero.
QString wideField(const wchar_t* field, size_t n) {
    return QString::fromStdWString(std::wstring(field, wcsnlen(field, n)));
}

}  // namespace

void DocUploadUIPrivate::refreshUploadState() {
    switch (uploadState) {
        case Uploading:
            q->ui->uploadState->setText(DocUploadUI::tr("上传中..."));
            break;
        case Failed:
            q->ui->uploadState->setText(DocUploadUI::tr("上传失败"));
            break;
        case Succeeded:
            q->ui->uploadState->setText(DocUploadUI::tr("上传成功"));
            q->ui->progressBar->setValue(100);
            break;
        default:
            break;
    }
}

DocUploadUI::DocUploadUI(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_DocUploadUI>()), d(std::make_shared<DocUploadUIPrivate>(this)) {
    ui->setupUi(this);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(uimain::mainStyleSheet());
    ui->titleWidget->dontMoveButtons();
    ui->titleWidget->clearAllFunc();
    ui->titleWidget->setFlags(0x13);
    ui->titleWidget->resetClosefunc([this] { return close(); });
    ui->titleWidget->setTitle(tr("上传文档"));
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
}

DocUploadUI::~DocUploadUI() = default;

void DocUploadUI::setFileItem(const UploadFileItem& item) {
    d->item = item;
    const WFILELISTITEM& entry = d->item.entry;
    ui->filename->setText(wideField(entry.FileName, sizeof entry.FileName / sizeof entry.FileName[0]));
    ui->filesize->setText(GuiCommon::formatSizeToStr(entry.FileSize));
    // A transfer that could not start has nothing to stop: closing asks nothing.
    d->uploadState =
        item.state == DocImpl::StartFailed ? DocUploadUIPrivate::Failed : DocUploadUIPrivate::Uploading;
    d->refreshUploadState();
}

void DocUploadUI::refreshTips(const QString& text) {
    // This text is not remembered: the next state refresh, also one caused by a language change,
    // writes the state's own text over it.
    ui->uploadState->setText(text);
}

void DocUploadUI::process(int percent) {
    // The bar does not move backwards: at 60, a report of 55 is dropped.
    if (percent >= ui->progressBar->value()) ui->progressBar->setValue(percent);
}

void DocUploadUI::failed(unsigned int code) {
    // Leaving the Uploading state first lets the close from the box below pass without the cancel
    // question, unless that question is already open.
    d->uploadState = DocUploadUIPrivate::Failed;
    d->refreshUploadState();
    const QPointer<DocUploadUI> self(this);
    MessageboxManage::instance()->infomation(
        4,
        [self](MessageBoxReply) {
            if (self) self->close();
        },
        tr("Korvani"), KVErrorMessage::GetErrorMsg(code), MeessageBoxCell::OkButton, this, KV::QUESTION,
        QPoint());
}

void DocUploadUI::finished() {
    d->uploadState = DocUploadUIPrivate::Succeeded;
    d->refreshUploadState();
}

void DocUploadUI::closeEvent(QCloseEvent* event) {
    // While the question is open, further attempts to close are ignored, so a second question is
    // not put on top of the first.
    if (d->questionPending) {
        if (!d->closeAllowed) {
            event->ignore();
            return;
        }
    } else if (d->uploadState == DocUploadUIPrivate::Uploading && !d->closeAllowed) {
        event->ignore();
        d->questionPending = true;
        const QPointer<DocUploadUI> self(this);
        MessageboxManage::instance()->question(
            5,
            [self](MessageBoxReply reply) {
                if (!self) return;
                // Reset for either answer, so that a user who lets the upload go on is asked again
                // at the next close.
                self->d->questionPending = false;
                if (reply == 0) {
                    // Must be set before close(): the state may still be Uploading, and
                    // closeEvent() would ask the same question again.
                    self->d->closeAllowed = true;
                    self->close();
                    emit self->cancelUpload();
                } else if (self->d->uploadState == DocUploadUIPrivate::Succeeded) {
                    // The user did not confirm the cancel, but the upload completed while the
                    // question was open, so the close first asked for is carried out without
                    // cancelUpload.
                    self->d->closeAllowed = true;
                    self->close();
                }
            },
            tr("Korvani"), tr("文件正在上传，确认取消上传吗？"), MeessageBoxCell::OkButton, this,
            KV::QUESTION, QPoint());
        return;
    }
    QDialog::closeEvent(event);
}

void DocUploadUI::keyPressEvent(QKeyEvent* event) {
    // QDialog answers Escape with reject(), which can hide the dialog without passing through
    // closeEvent() and so skip the question. Escape with a modifier is left to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DocUploadUI::retranslate() {
    ui->titleWidget->setTitle(tr("上传文档"));
    d->refreshUploadState();
}

void DocUploadUI::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}
