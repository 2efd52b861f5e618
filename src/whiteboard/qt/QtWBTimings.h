// The time constants of the Qt front end, in milliseconds. The defaults are the product's;
// tests and test hosts shorten them before the views are made. GUI thread only.
#pragma once

struct WBQtTimings {
    static constexpr int kScrollPostDelayMs = 800;

    // The window in which the local user's scroll changes make one message, and the delay of
    // that message after the first change.
    int scrollPostDelayMs = kScrollPostDelayMs;

    // What the platform delegate gives the views it makes.
    static WBQtTimings& current();
};
