#pragma once

// The start's floor lists: a shown window of three bare lists with uniform item sizes, which the
// floor fills with one addItems each and nothing measured.
#include <QApplication>
#include <QListWidget>
#include <QWidget>
#include <memory>

struct BareLists {
    BareLists() {
        parent.resize(700, 600);
        parent.show();
        for (auto& list : lists) {
            list = std::make_unique<QListWidget>(&parent);
            list->setUniformItemSizes(true);
            list->setGeometry(10, 30, 520, 80);
            list->show();
        }
        QApplication::processEvents();
    }

    QWidget parent;
    std::unique_ptr<QListWidget> lists[3];
};
