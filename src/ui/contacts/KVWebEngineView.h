// The web view of the provider pages a user signs in on (the Google and Facebook sign-in and
// the contact import). Every view uses one web profile of the program, kept in memory only:
// cookies, cache and history of those pages never reach the disk, and deleting the
// profile's cookies ends the provider sessions of every view. Main thread.
#pragma once

#include <QWebEngineView>

class QWebEngineProfile;

class KVWebEngineView : public QWebEngineView {
    Q_OBJECT

public:
    // Adds the frameless and stay-on-top flags; the user puts the view into its own layout.
    explicit KVWebEngineView(QWidget* parent = nullptr);
    ~KVWebEngineView() override;

    // The program's one profile, made with the first view; it lives until the application
    // object ends.
    static QWebEngineProfile* sharedProfile();
};
