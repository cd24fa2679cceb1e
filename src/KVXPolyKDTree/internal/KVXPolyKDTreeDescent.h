#pragma once
// The descent that the KD-trees' queries share. From the root, each inner node
// sends the walk to the side or sides of its cut that the query reaches. A side
// that is a leaf goes to the leaf operation; when both sides are inner nodes
// the high one waits on an explicit stack (one per thread and query type, so
// that walks may run on several threads at once) while the low one is walked.
//
// The query says which sides it reaches and narrows the state it carries (a
// triangle clipped to the boxes it reaches, a bar; nothing for a point or a
// sphere, which the query holds itself):
//   using State = ...;  default-constructible, movable
//   void Sides(const Node&, const State&, bool& oLow, bool& oHigh) const;
//   bool CopyForHigh(const Node&, const State&, State& oHigh) const;
//       both sides are inner nodes: the state for the high one, kept aside;
//   bool NarrowToLow(const Node&, State&) const;
//       both sides reached, the walk goes on to the low inner node;
//   bool NarrowToHigh(const Node&, State&) const;
//       both sides reached, the low one was a leaf, the walk goes on to the
//       high inner node;
//   bool NarrowToOne(const Node&, std::uint8_t side, State&) const;
//       optional: one side reached, the walk goes on to that inner node (a
//       query without it keeps its state as it is).
// A query step that answers false ran out of memory.
//
// iLeafOp(Node&, std::uint8_t side) returns a KVXResult; a negative one ends the
// walk. Returns 1 without a root, else the last leaf result (1 when no leaf was
// reached), or 0x8007000E when the stack or a query step ran out of memory.
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "KVXResult.h"

// The query's NarrowToOne where it has one.
template <class Query, class Node, class State>
bool KVXPolyKDTreeNarrowToOne(const Query& iQuery, const Node& iNode, std::uint8_t iSide, State& ioState) {
  if constexpr (requires { iQuery.NarrowToOne(iNode, iSide, ioState); })
    return iQuery.NarrowToOne(iNode, iSide, ioState);
  else
    return true;
}

template <class Node, class Query, class LeafOp>
KVXResult KVXPolyKDTreeDescend(Node* iRoot, const Query& iQuery, typename Query::State iState, LeafOp&& iLeafOp) {
  if (!iRoot) return KVX_S_FALSE;
  using State = typename Query::State;
  thread_local std::vector<std::pair<Node*, State>> stack;
  KVXResult status = KVX_S_FALSE;
  Node* node = iRoot;
  State state = std::move(iState);
  for (;;) {
    bool low = false, high = false;
    iQuery.Sides(*node, state, low, high);
    bool pop = true;
    if (low != high) {
      const std::uint8_t side = low ? 0 : 1;
      if (node->IsLeaf(side)) {
        status = iLeafOp(*node, side);
      } else if (!KVXPolyKDTreeNarrowToOne(iQuery, *node, side, state)) {
        status = KVX_E_OUTOFMEMORY;
      } else {
        node = node->child[side].node;
        pop = false;
      }
    } else if (low) {
      if (!node->IsLeaf(0)) {
        if (node->IsLeaf(1)) {
          status = iLeafOp(*node, std::uint8_t{1});
        } else {
          State part;
          if (!iQuery.CopyForHigh(*node, state, part)) {
            status = KVX_E_OUTOFMEMORY;
          } else {
            try {
              stack.emplace_back(node->child[1].node, std::move(part));
            } catch (const std::bad_alloc&) {
              status = KVX_E_OUTOFMEMORY;
            }
          }
        }
        if (status >= 0) {
          if (!iQuery.NarrowToLow(*node, state)) {
            status = KVX_E_OUTOFMEMORY;
          } else {
            node = node->child[0].node;
            pop = false;
          }
        }
      } else {
        status = iLeafOp(*node, std::uint8_t{0});
        if (status >= 0) {
          if (!node->IsLeaf(1)) {
            if (!iQuery.NarrowToHigh(*node, state)) {
              status = KVX_E_OUTOFMEMORY;
            } else {
              node = node->child[1].node;
              pop = false;
            }
          } else {
            status = iLeafOp(*node, std::uint8_t{1});
          }
        }
      }
    }
    if (status < 0) break;
    if (pop) {
      if (stack.empty()) break;
      node = stack.back().first;
      state = std::move(stack.back().second);
      stack.pop_back();
    }
  }
  stack.clear();
  return status;
}

// The state of a query that carries none along the walk.
struct KVXPolyKDTreeNoState {};
