// From the relations of index calculus to the system the sparse solver takes: duplicate rows,
// singletons and the heaviest cliques removed, then structured Gaussian elimination, which merges
// rows to remove the lightest columns while the system's cost (columns times entries) falls. Every
// eliminated column keeps its pivot row, so that its value follows from the solution afterwards;
// on request every row of the result names the input rows it is made of, so that columns the
// filter never sees (the solver's dense ones) can be combined the same way.
#pragma once

#include "lab/sparse_solve.h"
#include "lab/work.h"

#include <gmp.h>

#include <cstddef>
#include <cstdint>

// Relations: row i reads sum of coef[k] * value[col[k]] = rhs[i] for k from row_start[i] to
// row_start[i + 1] - 1, columns of a row distinct (in any order) and below cols, coefficients
// nonzero, fewer than 2^32 - 1 rows. The caller owns the arrays.
struct RelationRows {
    size_t rows, cols;
    const size_t *row_start;
    const uint32_t *col;
    const int32_t *coef;
    const int32_t *rhs;
};

// The size of a system at one step of the filter.
struct SystemSize {
    size_t rows, cols, entries; // cols: the columns that occur in some row
};

// What the filter aims at: the excess of rows over columns kept after clique removal and at the
// end, and the densest rows that elimination may make.
struct FilterTargets {
    size_t excess;         // rows - columns to keep; the rest of the excess goes with the cliques
                           // and, after elimination, with the heaviest rows
    double max_row_weight; // elimination stops before the mean entries per row passes this
    double column_weight;  // what a column costs the solve beside its entries, in entries: the
                           // merge lowers cols * (entries + column_weight * cols)
    // Whether the result records the input rows each merged and pivot row is made of. A merge
    // whose combination could pass 64 bits in a coefficient is not made (its column is set aside,
    // as for an entry past the solver's limit), so that with them a merge may eliminate fewer
    // columns than without.
    bool keep_combinations = false;
};

// The filter's result: the system for the solver and what is needed to return to all columns.
// unique: without duplicate and empty rows; pruned: without singletons; trimmed: without the
// cliques; merged: after elimination and the removal of the heaviest rows.
struct FilteredSystem {
    size_t cols;                                       // in.cols: the columns filter_recover sets
    SystemSize input, unique, pruned, trimmed, merged; // after each step
    double step_seconds[4]; // duplicates, singletons, cliques, elimination with the output
    SparseMatrix matrix;    // merged.rows by merged.cols
    int64_t *rhs;           // merged.rows
    uint32_t *column_of;    // merged.cols: the input column of each
    // The eliminated columns in the order of their elimination, each with its pivot row (input
    // columns and coefficients, the eliminated column's own among them) and its right-hand side.
    size_t eliminated;
    uint32_t *eliminated_col;
    size_t *pivot_start; // eliminated + 1 offsets
    uint32_t *pivot_col;
    int64_t *pivot_coef;
    int64_t *pivot_rhs;
    // The columns that cancelled out of every row but pivot rows (input columns, ascending): the
    // kept rows leave each of them free, and with it the columns that depend on it.
    size_t free_cols;
    uint32_t *free_col;
    // With targets.keep_combinations (else nullptr): the input rows that make each merged row r
    // (entry r) and then each pivot row e (entry merged.rows + e, in the order of eliminated_col):
    // that row equals the sum of combo_coef[k] times input row combo_row[k], entries and rhs
    // alike, exactly as integers, for k from combo_start[r] to combo_start[r + 1] - 1 (input rows
    // ascending, each once, coefficients nonzero). Rows that left the system (duplicates,
    // singletons, cliques, heavy rows) are in no combination.
    size_t *combo_start; // merged.rows + eliminated + 1 offsets
    uint32_t *combo_row;
    int64_t *combo_coef;
};

enum FilterStatus {
    FILTER_READY,     // the system has at least as many rows as columns
    FILTER_TOO_FEW,   // after the singletons fewer rows than columns remain, or none: more
                      // relations
    FILTER_STOPPED,   // the control's stop flag ended it
    FILTER_NO_MEMORY, // its arrays could not be obtained (nothing is left obtained)
};

// The rows and columns left once duplicate rows (the same entries as a set and the same rhs as
// an earlier row), empty rows and singletons (rows with a column no other row has, removed until
// none remains) are gone: whether the relations suffice yet. Sets *size, as filter_relations
// sets pruned; false when the memory cannot be obtained.
bool relation_excess(SystemSize *size, const RelationRows &in);

// Fills out from in, overwriting it (a system it held must have been released); on FILTER_READY
// out owns its arrays until filtered_system_release. On the other results out holds no array,
// and the sizes of the steps that were done. The merged system keeps at least the excess that
// the cliques left, up to targets.excess; without one it may have no row and no column (when
// elimination took every column), and all values come from the pivot rows.
FilterStatus filter_relations(FilteredSystem &out, const RelationRows &in,
                              const FilterTargets &targets, WorkControl &control);

// Releases the arrays of out; a system never filled, or released, is ignored.
void filtered_system_release(FilteredSystem &out);

// Sets value[j] and known[j] for every input column j (values initialised by the caller) from x,
// the solution of out.matrix modulo q: the columns of the merged system from x, the eliminated
// ones from their pivot rows in the reverse order of elimination; known[j] false (value 0) for a
// column that left with the removed rows, or that the kept rows do not determine (a free column
// and those that depend on it; with more than 64 free columns, or without the memory to tell,
// every column whose pivot row holds an unknown one). False when a pivot coefficient is not
// invertible modulo q. pivot_offset, when given (eliminated residues modulo q), is subtracted
// from pivot row e's rhs before its column's value follows from it: what columns outside out
// (the solver's dense ones) add to that row, which the caller finds from its combination.
bool filter_recover(mpz_t *value, bool *known, const FilteredSystem &out, const mpz_t *x,
                    const mpz_t q, const mpz_t *pivot_offset = nullptr);
