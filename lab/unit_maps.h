// Schirokauer's maps for the number field sieve: linear maps from the elements of K = Q(theta)
// prime to q to Z/q that carry the logarithms of K's units, which the ideals of a relation miss.
//
// With R = (Z/q^2 Z)[x]/(f) (f made monic modulo q^2), an element x prime to q has
// x^epsilon = 1 + q y in R for epsilon = lcm(q^k - 1) over the degrees k of f's irreducible
// factors modulo q, and Lambda(x) = y mod q is additive: Lambda(xy) = Lambda(x) + Lambda(y).
// This file computes Lambda factor by factor: f = prod g_i modulo q, each g_i lifted to G_i
// modulo q^2, and in each Galois ring (Z/q^2)[x]/(G_i) of degree k the power x^(q^k - 1) =
// 1 + q y_i. The coordinates of the y_i, d in all, differ from those of y by an invertible linear
// change (eps / (q^k - 1) is prime to q, and the ring is the product of the factors' rings).
//
// The maps are count fixed linear forms of those d coordinates, with pseudo-random coefficients
// from splitmix64 modulo q. Why not count plain coordinates: the units' values lie in a subspace
// that the field's symmetries shape, and a plain coordinate can vanish on all of it. Lambda of
// N(u) = +-1 is the trace of Lambda(u), so the constant coordinate is zero on every unit where
// theta's powers have trace zero (x^3 - 2); a unit of a subfield has values in that subfield
// (the unit 1 + theta - theta^3 of x^4 + 1 has no constant nor theta^2 part), and a top or a
// factor's coordinate can vanish likewise. The units' values span a space of dimension count
// (heuristically, as the method assumes); fixed random forms are independent on it except with
// a chance of about count / q, whatever the field.
#pragma once

#include "lab/index_calculus.h"

#include <gmp.h>

#include <cstdint>

// The maps of one field modulo one prime q: set up by unit_maps_setup, cleared by
// unit_maps_clear, read by any number of threads at once. The maps of x y are those of x plus
// those of y modulo q, so a combination of relations has the same combination of maps.
struct UnitMaps {
    unsigned count;                        // the number of maps: the rank of K's unit group
    unsigned degree;                       // of f
    unsigned factors;                      // irreducible factors of f modulo q
    unsigned factor_degree[IC_MAX_DEGREE]; // their degrees, ascending
    mpz_t q, q2;                           // q and q^2
    mpz_t *numbers;                        // from memory_alloc: the factors' tables and the forms
    size_t number_count;
    // Offsets into numbers, per factor of degree k: its lift G_i modulo q^2 (k + 1 coefficients,
    // monic), x^(k + j) mod G_i for j = 0 .. k - 2 (k coefficients each), and the matrix of the
    // Frobenius power a -> a^(q^(k-1)) modulo (g_i, q) (k by k, column j the image of x^j); and
    // the table once more in Montgomery's form (times 2^(limb bits times limbs) modulo q^2).
    size_t lift[IC_MAX_DEGREE], reduce[IC_MAX_DEGREE], frobenius[IC_MAX_DEGREE];
    size_t montgomery[IC_MAX_DEGREE];
    size_t forms; // count rows of degree coefficients: map j = sum_l forms[j][l] y_l
    size_t ones;  // count numbers: the maps of an integer are its Fermat quotient times these
};

// Sets maps (not yet set up) for the field of poly modulo the odd prime q of at most IC_MAX_BITS
// bits: count = poly.units maps. False, with nothing held, when q is 2 or longer than that,
// when it divides f[degree] or poly.discriminant, when poly.units is not below poly.degree, when
// the memory cannot be obtained, or (not met in practice) when the factoring of f modulo q fails
// its own checks.
bool unit_maps_setup(UnitMaps &maps, const IcPolynomial &poly, const mpz_t q);

// Releases what setup obtained; maps that setup refused, or cleared, are ignored.
void unit_maps_clear(UnitMaps &maps);

// values[0 .. count - 1] (initialised by the caller) = the maps of c - d theta, in 0 .. q - 1.
// All zero when c - d theta is not prime to q (q divides F(c, d) / f[degree]).
void unit_maps_pair(mpz_t *values, const UnitMaps &maps, int64_t c, int64_t d);

// values[0 .. count - 1] (initialised) = the maps of the integer n, for n prime to q (all zero
// when q divides n).
void unit_maps_integer(mpz_t *values, const UnitMaps &maps, const mpz_t n);

// values[0 .. count - 1] (initialised) = the maps of sum coef[i] theta^i over i < degree (any
// integers), all zero when that element is not prime to q.
void unit_maps_element(mpz_t *values, const UnitMaps &maps, const mpz_t *coef);
