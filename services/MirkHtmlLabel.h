#pragma once
// The HTML label of the system's dialogs: the platform's HTML label under the system's
// own class name.

#include "platform/HtmlText.h"

class TMirkHtmlLabel : public TDzHTMLText2 {
    Q_OBJECT
public:
    using TDzHTMLText2::TDzHTMLText2;
};
