// The time-outs and the answer limit of the Outlook and Google contact imports. The program
// makes one with the product's defaults and hands it to the add-contacts dialog, which hands
// it to its import windows; tests shorten them. Main thread only.
#pragma once

struct ThirdContactsSettings {
    // How long the provider's page may stay at one address after the import window loaded it.
    int signInTimeoutMs = 60000;
    // Connect time-out and whole time-out of each Outlook contacts request, in seconds.
    int outlookRequestS = 45;
    // The same for the Google contacts request.
    int googleRequestS = 120;

    // The configuration's "AppCustomParam" value that bounds a contacts answer in bytes; the
    // request's own default without it.
    static const char* const kMaxBodyParam;
};
