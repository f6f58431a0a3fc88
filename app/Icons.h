#pragma once

#include <QIcon>

// The program's pictures, drawn at run time so that the tree holds no image files.
namespace vendrel::app {

QIcon appIcon();
QIcon accountIcon();
// The result of an account's last pass: done, nothing to do, failed.
QIcon doneIcon();
QIcon nothingToDoIcon();
QIcon failedIcon();

} // namespace vendrel::app
