// The modal dialog of one document upload: the file's name and size, the upload's state and a
// progress bar that never moves back. Closing it while the upload runs asks first; OK stops
// the upload. Main thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "ui/main/DocImpl.h"
#include "uikit/ITranslator.h"

class Ui_DocUploadUI;
class DocUploadUIPrivate;

class DocUploadUI : public QDialog, public ITranslator {
    Q_OBJECT

public:
    explicit DocUploadUI(QWidget* parent = nullptr);
    ~DocUploadUI() override;

    // Keeps the record and shows its name and size; the upload counts as running unless the
    // record says its start failed.
    void setFileItem(const UploadFileItem& item);
    // Any text in the state line.
    void refreshTips(const QString& text);
    void retranslate() override;

public slots:
    // The bar takes `percent` only when it is not below the bar's value.
    void process(int percent);
    // "上传失败" and the code's text in a box, whose answer closes the dialog.
    void failed(unsigned int code);
    void finished();

signals:
    // The user chose to stop the upload.
    void cancelUpload();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes as the close button does, through the question while uploading.
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class DocUploadUIPrivate;
    std::unique_ptr<Ui_DocUploadUI> ui;
    std::shared_ptr<DocUploadUIPrivate> d;
};

class DocUploadUIPrivate {
public:
    enum State { Uploading = 0, Failed = 1, Succeeded = 2 };

    explicit DocUploadUIPrivate(DocUploadUI* q) : q(q) {}

    // The state's text in the state line; a success fills the bar.
    void refreshUploadState();

    DocUploadUI* q;
    bool closeAllowed = false;
    bool questionPending = false;
    UploadFileItem item;
    int uploadState = Uploading;
};
