// The key ranges of a base table's WHERE condition: the comparisons of one of the
// table's columns with a constant that every accepted row must pass (the conjuncts of
// the condition's top-level AND), merged per column into one range each and handed to
// the dataset that reads the table filtered, so that its rebuild reads only what an
// index on that column lists in the range. The condition still decides every row: a
// range is only ever wider than what it stands for, never narrower.
#pragma once

class TETblExpression;
class TQorAO;
class TQorDataset;

// Adds to Target (a dataset on Table's table whose filter is Condition, set just
// before) the ranges Condition, bound to Table, implies. Equalities come first. A
// column compared with a value of another kind (a text column with a number, an
// integer column with a fraction or a number out of its range) gives no range.
void PlanKeyRanges(TQorAO& Table, TETblExpression* Condition, TQorDataset& Target);
