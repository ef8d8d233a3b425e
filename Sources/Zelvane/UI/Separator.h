// A one-point line across a column in the theme's hairline colour, between stacked parts.
#pragma once

class QWidget;

namespace zelvane::Separator {

QWidget* horizontal(QWidget* parent = nullptr);

} // namespace zelvane::Separator
