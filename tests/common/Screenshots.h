#pragma once
// Pictures of forms for a person to look at: saved as PNG into $TEST_OUTPUT_DIR when
// set, else into "screenshots" beside the test program; the path is printed in the log.
// At a scale other than 1 the name ends in the dots per inch ("Name@144dpi.png").

#include <QString>

class QImage;
class QWidget;

// Saves Widget as it looks now as <Name>.png and returns the file's path.
QString SaveScreenshot(QWidget* widget, const QString& name);
// Saves a picture taken otherwise (a whole screen) the same way, as <Name>.png; its path.
QString SaveScreenshot(const QImage& picture, const QString& name);
