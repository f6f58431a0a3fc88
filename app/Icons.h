#pragma once

#include <QIcon>

// The program's pictures, drawn at run time so that the tree holds no image files.
namespace vendrel::app {

QIcon appIcon();
QIcon accountIcon();

} // namespace vendrel::app
