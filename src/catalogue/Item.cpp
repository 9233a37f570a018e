/*
 * Stores a chosen item's five values, moving the strings in.
 */
#include "Item.h"

#include <utility>

Item::Item(int id, QString num, QString name, QString descr, QString info)
    : id(id), num(std::move(num)), name(std::move(name)), descr(std::move(descr)), info(std::move(info)) {}
