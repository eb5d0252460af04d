#pragma once

// The mouse wheel changes a value only in the field that has the focus. Over
// a spin box, pick list or date editor without the focus it scrolls what
// holds the field instead (the details panel, the page), so that looking at
// a form never changes it. Installed once for the whole program.

class QApplication;

void InstallWheelGuard(QApplication& app);
