#pragma once

// A dense matrix of doubles of any shape, row-major, with products, inversion and an LU
// decomposition with partial pivoting. Failures are thrown as plain character strings:
// "matrix dimension mismatch", "not a square matrix", "singular matrix".

#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <vector>

class Matrix {
public:
    Matrix(size_t rows, size_t cols);
    // A matrix written row by row; every row has the first row's length.
    static Matrix FromRows(std::initializer_list<std::initializer_list<double>> rows);

    size_t rows() const { return _rows; }
    size_t cols() const { return _cols; }

    double operator()(size_t i, size_t j) const;
    double& operator()(size_t i, size_t j);
    // The k-th element in row-major order.
    double operator()(size_t i) const;
    double& operator()(size_t i);

    void SetZero();
    void SetIdentity();
    // Zero but for element (perm[i], i) = 1.
    void SetPermutation(const std::vector<size_t>& perm);

    Matrix Transpose() const;
    Matrix Inverse() const;

    // Equal shapes and equal elements; IsClose allows each element FLT_EPSILON.
    bool operator==(const Matrix& other) const;
    bool IsClose(const Matrix& other) const;

    // Replaces the matrix by its packed LU form (unit lower triangle below the diagonal):
    // row i then belongs to row perm[i] of the original.
    void LUDecompose(std::vector<size_t>& perm);
    // Unpacks into L and U, which the caller passes zeroed.
    void LUSplit(Matrix& L, Matrix& U) const;
    // Solves A x = b on the packed form; b becomes the n x 1 solution.
    void LUSub(const std::vector<size_t>& perm, Matrix& b) const;

private:
    std::vector<double> _data;
    size_t _rows;
    size_t _cols;
};

Matrix operator*(const Matrix& a, const Matrix& b);

std::ostream& operator<<(std::ostream& out, const Matrix& m);
