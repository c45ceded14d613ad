#pragma once
// Driving a modal dialog that the code under test opens itself: Drive runs once the next
// modal dialog shows (inside its modal loop); a dialog that Drive leaves open is then
// rejected, so no test can hang on it. A failure of the test when no modal dialog showed.

#include <gtest/gtest.h>

#include <functional>

class QDialog;

void WhenModalShows(const std::function<void(QDialog&)>& drive);

// The same, with the dialog as the type the test expects (a failure for another type).
template <class T>
void WhenModalShows(const std::function<void(T&)>& drive)
{
    WhenModalShows([drive](QDialog& dialog) {
        T* typed = dynamic_cast<T*>(&dialog);
        if (!typed) {
            ADD_FAILURE() << "the modal dialog is of another type";
            return;
        }
        drive(*typed);
    });
}
