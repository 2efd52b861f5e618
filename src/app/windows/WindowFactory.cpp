/*
 * Holds the one table that current() hands out, built empty on first use.
 */
#include "app/windows/WindowFactory.h"

WindowFactory& WindowFactory::current() {
    static WindowFactory table;
    return table;
}
