/*
 * Implements the dense double matrix: element access with bounds asserts, fills, transpose,
 * product, Gauss-Jordan inversion, and an in-place LU decomposition whose permutation vector LUSub
 * then uses to solve systems. Storage is one row-major vector of rows * cols doubles. LUDecompose
 * must run before LUSplit or LUSub, and both must receive the perm it produced.
 */
#include "math/Matrix.h"

#include "util/Assert.h"

#include <cfloat>
#include <cmath>
#include <ostream>
#include <utility>

Matrix::Matrix(size_t rows, size_t cols)
    : _data(rows * cols)
    , _rows(rows)
    , _cols(cols)
{
}

Matrix Matrix::FromRows(std::initializer_list<std::initializer_list<double>> rows)
{
    // An empty list gives a 0 x 0 matrix. Otherwise the column count is taken from the first row.
    Matrix m(rows.size(), rows.size() ? rows.begin()->size() : 0);
    size_t k = 0;
    for (const auto& row : rows) {
        // A row of another length fails here, before any of its values are written.
        Assert(row.size() == m._cols);
        for (double value : row)
            m._data[k++] = value;
    }
    return m;
}

double Matrix::operator()(size_t i, size_t j) const
{
    Assert(i < _rows);
    Assert(j < _cols);
    return _data[i * _cols + j];
}

double& Matrix::operator()(size_t i, size_t j)
{
    Assert(i < _rows);
    Assert(j < _cols);
    return _data[i * _cols + j];
}

double Matrix::operator()(size_t i) const
{
    Assert(i < _rows * _cols);
    return _data[i];
}

double& Matrix::operator()(size_t i)
{
    Assert(i < _rows * _cols);
    return _data[i];
}

void Matrix::SetZero()
{
    std::fill(_data.begin(), _data.end(), 0.0);
}

void Matrix::SetIdentity()
{
    for (size_t i = 0; i < _rows; ++i)
        for (size_t j = 0; j < _cols; ++j)
            _data[i * _cols + j] = i == j ? 1.0 : 0.0;
}

// Column i gets its single 1 at row perm[i], so the permuted rows match the packed LU form.
void Matrix::SetPermutation(const std::vector<size_t>& perm)
{
    Assert(rows() == cols());
    Assert(perm.size() == _rows);
    SetZero();
    for (size_t i = 0; i < perm.size(); ++i)
        (*this)(perm[i], i) = 1;
}

Matrix Matrix::Transpose() const
{
    Matrix result(_cols, _rows);
    for (size_t i = 0; i < _rows; ++i)
        for (size_t j = 0; j < _cols; ++j)
            result._data[j * _rows + i] = _data[i * _cols + j];
    return result;
}

Matrix operator*(const Matrix& a, const Matrix& b)
{
    // The inner dimensions must agree. For example, 3 x 2 times 2 x 4 gives 3 x 4, and any other
    // pairing throws.
    if (a.cols() != b.rows())
        throw "matrix dimension mismatch";
    Matrix result(a.rows(), b.cols());
    for (size_t i = 0; i < a.rows(); ++i)
        for (size_t j = 0; j < b.cols(); ++j) {
            double sum = 0;
            for (size_t k = 0; k < a.cols(); ++k)
                sum += a(i, k) * b(k, j);
            result(i, j) = sum;
        }
    return result;
}

bool Matrix::operator==(const Matrix& other) const
{
    return _rows == other._rows && _cols == other._cols && _data == other._data;
}

bool Matrix::IsClose(const Matrix& other) const
{
    if (_rows != other._rows || _cols != other._cols)
        return false;
    for (size_t k = 0; k < _data.size(); ++k)
        if (std::fabs(_data[k] - other._data[k]) > double(FLT_EPSILON))
            return false;
    return true;
}

// Gauss-Jordan elimination on [A | I]; a pivot below FLT_EPSILON is replaced by the first
// row below whose element in that column is not.
Matrix Matrix::Inverse() const
{
    if (_rows != _cols)
        throw "not a square matrix";
    // Each working row is the matrix row followed by the matching identity row, so it is 2n wide.
    const size_t n = _rows, width = 2 * n;
    std::vector<double> a(n * width, 0.0);
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j)
            a[i * width + j] = _data[i * n + j];
        a[i * width + n + i] = 1;
    }
    for (size_t i = 0; i < n; ++i) {
        // A pivot below FLT_EPSILON is swapped for a later row. If none qualifies, the method
        // throws rather than returning a zero matrix as Mat::Inverse does.
        if (std::fabs(a[i * width + i]) < double(FLT_EPSILON)) {
            size_t swap = i + 1;
            while (swap < n && std::fabs(a[swap * width + i]) < double(FLT_EPSILON))
                ++swap;
            if (swap == n)
                throw "singular matrix";
            for (size_t c = 0; c < width; ++c)
                std::swap(a[i * width + c], a[swap * width + c]);
        }
        // Scaling the pivot row makes its diagonal 1, so each other row then only needs its factor
        // subtracted.
        const double reciprocal = 1.0 / a[i * width + i];
        for (size_t c = 0; c < width; ++c)
            a[i * width + c] *= reciprocal;
        for (size_t k = 0; k < n; ++k) {
            if (k == i)
                continue;
            const double factor = a[k * width + i];
            // Columns left of i are already zero in the pivot row, so the subtraction can start at
            // column i.
            for (size_t c = i; c < width; ++c)
                a[k * width + c] -= a[i * width + c] * factor;
        }
    }
    Matrix result(n, n);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            result._data[i * n + j] = a[i * width + n + j];
    return result;
}

// Crout's ordering with partial pivoting.
void Matrix::LUDecompose(std::vector<size_t>& perm)
{
    if (_rows != _cols)
        throw "not a square matrix";
    const size_t n = _cols;
    Matrix& m = *this;
    // perm starts as the identity and records every row swap that follows.
    perm.resize(n);
    for (size_t i = 0; i < n; ++i)
        perm[i] = i;
    for (size_t c = 0; c < n; ++c) {
        // For rows at or above the diagonal, this forms U(r, c) by subtracting L(r, k) * U(k, c)
        // for k < r, using the columns already finished.
        for (size_t r = 0; r <= c; ++r)
            for (size_t k = 0; k < r; ++k)
                m(r, c) -= m(r, k) * m(k, c);
        // Rows below the diagonal get the same sum up to column c; dividing by the pivot
        // afterwards turns them into L entries.
        for (size_t r = c + 1; r < n; ++r)
            for (size_t k = 0; k < c; ++k)
                m(r, c) -= m(r, k) * m(k, c);
        // Partial pivoting: the row at or below c with the largest magnitude in column c becomes
        // the pivot.
        size_t pivot = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(m(r, c)) > std::fabs(m(pivot, c)))
                pivot = r;
        // Only an exact zero throws; a tiny pivot is still divided by.
        if (std::fabs(m(pivot, c)) == 0)
            throw "singular matrix";
        if (pivot != c) {
            // Whole rows are swapped, including their finished L entries, so the factors stay
            // consistent with perm.
            for (size_t j = 0; j < n; ++j)
                std::swap(m(pivot, j), m(c, j));
            std::swap(perm[c], perm[pivot]);
        }
        for (size_t r = c + 1; r < n; ++r)
            m(r, c) /= m(c, c);
    }
}

void Matrix::LUSplit(Matrix& L, Matrix& U) const
{
    Assert(rows() == cols());
    // Requires L and U to start at zero, since only the entries on their own sides of the diagonal
    // are written.
    for (size_t i = 0; i < _rows; ++i)
        for (size_t j = 0; j < _cols; ++j) {
            // L's unit diagonal is implicit in the packed form, while the stored diagonal belongs
            // to U.
            if (i == j)
                L(i, i) = 1;
            if (j < i)
                L(i, j) = (*this)(i, j);
            else
                U(i, j) = (*this)(i, j);
        }
}

void Matrix::LUSub(const std::vector<size_t>& perm, Matrix& b) const
{
    Assert(rows() == cols());
    const size_t n = _rows;
    Assert(b.rows() == n);
    Matrix y(n, 1);
    // b is read by flat index, which for an n x 1 b is row perm[i]. This reorders b to match the
    // factored rows.
    for (size_t i = 0; i < n; ++i)
        y(i) = b(perm[i]);
    // Forward substitution with the unit lower triangle needs no division.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < i; ++j)
            y(i) -= (*this)(i, j) * y(j);
    // The unsigned counter tests i-- > 0 so that it visits n - 1 down to 0 without wrapping.
    for (size_t i = n; i-- > 0;) {
        double sum = y(i);
        for (size_t k = i + 1; k < n; ++k)
            sum -= (*this)(i, k) * y(k);
        // The divisor is U's diagonal, which LUDecompose kept nonzero or else threw.
        y(i) = sum / (*this)(i, i);
    }
    b = std::move(y);
}

std::ostream& operator<<(std::ostream& out, const Matrix& m)
{
    out << "Matrix(" << m.rows() << "x" << m.cols() << ":";
    // A "; " is printed before the first element of every row after the first, and a space before
    // all other elements.
    for (size_t i = 0; i < m.rows() * m.cols(); ++i)
        out << (i % m.cols() == 0 && i > 0 ? "; " : " ") << m(i);
    return out << ")";
}
