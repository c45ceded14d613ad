#pragma once
// The HTML label of the system's dialogs: the platform's HTML label under the system's
// own class name.

#include "platform/HtmlText.h"

#include <QString>

class TMirkHtmlLabel : public TDzHTMLText2 {
    Q_OBJECT
public:
    using TDzHTMLText2::TDzHTMLText2;
};

// The markup of a link: <a:"Url">Text</a>.
inline QString HtmlLink(const QString& url, const QString& text)
{
    return QStringLiteral("<a:\"") + url + QStringLiteral("\">") + text + QStringLiteral("</a>");
}
