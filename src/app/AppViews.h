#pragma once

class TMainForm;

// Makes the class and subject views available in the main window.
void RegisterClassSubjectViews(TMainForm& form);
