/*
 * Run reports success at once, so a triangulator calling it simply carries on.
 */
#include "KVXPolyRegularizeOper2D.h"

long KVXPolyRegularizeOper2D::Run(KVXPolyPolygon2D&) { return 0; }
