// The npm peers of bench_peers: reads the inputs bench_peers wrote (lines
// "name hex"), computes the same operations with @chainsafe/blst and c-kzg,
// prints each result as "out <name> <hex>" and each figure as
// "ns <name> <ns per call>": the median over rounds of CPU time of this
// process (process.cpuUsage), which on Node's main thread is the addon's
// call plus a few microseconds of binding.
//   node peers.js INPUTS [--load-only]
'use strict';
const fs = require('fs');
const blst = require('@chainsafe/blst');
const kzg = require('c-kzg');

const inputs = {};
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  const sp = line.indexOf(' ');
  if (sp > 0) inputs[line.slice(0, sp)] = line.slice(sp + 1);
}
const bytes = (name) => {
  if (!(name in inputs)) throw new Error('missing input ' + name);
  return Uint8Array.from(Buffer.from(inputs[name], 'hex'));
};
const list = (name, n) => Array.from({length: n}, (_, i) => bytes(name + i));
const hex = (b) => Buffer.from(b).toString('hex');
const out = (name, value) => {
  const v = typeof value === 'boolean' ? (value ? '01' : '00') : hex(value);
  process.stdout.write('out ' + name + ' ' + v + '\n');
};
const cpuNs = () => {
  const u = process.cpuUsage();
  return (u.user + u.system) * 1e3;
};

// Median over `rounds` rounds of the CPU time per call, each round at least
// `roundNs` long; one call first, outside the timing.
function time(name, fn, roundNs = 6e7, rounds = 5) {
  fn();
  const per = [];
  for (let r = 0; r < rounds; r++) {
    let n = 0;
    const t0 = cpuNs();
    let t = t0;
    do {
      fn();
      n++;
      t = cpuNs();
    } while (t - t0 < roundNs);
    per.push((t - t0) / n);
  }
  per.sort((a, b) => a - b);
  process.stdout.write('ns ' + name + ' ' + per[rounds >> 1].toFixed(1) + '\n');
}

const setup = inputs.setup_path ? Buffer.from(inputs.setup_path, 'hex').toString() : null;
const precompute = Number(inputs.precompute || '0');
if (process.argv.includes('--load-only')) {
  // The setup loads once per process: one figure per run.
  const t0 = cpuNs();
  kzg.loadTrustedSetup(precompute, setup);
  process.stdout.write('ns load_trusted_setup ' + (cpuNs() - t0).toFixed(1) + '\n');
  process.exit(0);
}

// BLS, min-pk, proof-of-possession scheme (the ciphersuite of blst's
// binding). Every timing starts from bytes, as vek's byte functions do:
// keys and signatures decoded and checked (validate = true) in the call,
// once each.
const ikm = bytes('ikm'), msg = bytes('msg');
const sk = blst.SecretKey.fromKeygen(ikm);
out('sk', sk.toBytes());
out('pk', sk.toPublicKey().toBytes());
const sig = sk.sign(msg).toBytes();
out('sig', sig);
const vekPk = bytes('pk'), vekSig = bytes('sig');
// Each key and signature is checked once, as it is decoded; verify itself
// is then told not to check again.
const verifyBytes = (m, pk, s) =>
  blst.verify(m, blst.PublicKey.fromBytes(pk, true), blst.Signature.fromBytes(s, true), false, false);
out('verify', verifyBytes(msg, vekPk, vekSig));
out('verify_other_message', verifyBytes(bytes('msg_other'), vekPk, vekSig));

const n = Number(inputs.agg_n);
const aggIkm = list('agg_ikm', n), aggMsg = list('agg_msg', n);
const aggSks = aggIkm.map((k) => blst.SecretKey.fromKeygen(k));
const aggPks = aggSks.map((k) => k.toPublicKey().toBytes());
aggPks.forEach((pk, i) => out('agg_pk' + i, pk));
const agg = blst.aggregateSignatures(aggSks.map((k, i) => k.sign(aggMsg[i]))).toBytes();
out('agg_sig', agg);
const vekAggPks = list('agg_pk', n), vekAgg = bytes('agg_sig');
const aggregateVerifyBytes = (msgs, pks, s) =>
  blst.aggregateVerify(msgs, pks.map((p) => blst.PublicKey.fromBytes(p, true)),
                       blst.Signature.fromBytes(s, true), false, false);
out('aggregate_verify', aggregateVerifyBytes(aggMsg, vekAggPks, vekAgg));
out('aggregate_verify_swapped', aggregateVerifyBytes([aggMsg[1], aggMsg[0], ...aggMsg.slice(2)], vekAggPks, vekAgg));

const skOfBytes = bytes('sk');
// A call that only parses 32 bytes: a bound on the binding's own cost.
time('call_bound', () => blst.SecretKey.fromBytes(skOfBytes));
time('bls_keygen_to_pk', () => blst.SecretKey.fromKeygen(ikm).toPublicKey().toBytes());
time('bls_sign', () => blst.SecretKey.fromBytes(skOfBytes).sign(msg).toBytes());
time('bls_verify', () => verifyBytes(msg, vekPk, vekSig));
time('bls_aggregate_verify_64', () => aggregateVerifyBytes(aggMsg, vekAggPks, vekAgg), 2e8, 3);

// KZG on one thread (c-kzg computes in the calling thread).
kzg.loadTrustedSetup(precompute, setup);
const blob = bytes('blob'), z = bytes('z');
const commitment = kzg.blobToKzgCommitment(blob);
out('commitment', commitment);
const [proof, y] = kzg.computeKzgProof(blob, z);
out('proof', proof);
out('y', y);
const blobProof = kzg.computeBlobKzgProof(blob, commitment);
out('blob_proof', blobProof);
const vekCommitment = bytes('commitment'), vekY = bytes('y'), vekProof = bytes('proof'),
      vekBlobProof = bytes('blob_proof');
out('verify_kzg_proof', kzg.verifyKzgProof(vekCommitment, z, vekY, vekProof));
out('verify_blob_kzg_proof', kzg.verifyBlobKzgProof(blob, vekCommitment, vekBlobProof));
const nb = Number(inputs.batch_n);
const bBlobs = list('batch_blob', nb), bCommitments = list('batch_commitment', nb),
      bProofs = list('batch_proof', nb);
out('verify_blob_kzg_proof_batch', kzg.verifyBlobKzgProofBatch(bBlobs, bCommitments, bProofs));
const cells = kzg.computeCells(blob);
out('cells', Buffer.concat(cells.map((c) => Buffer.from(c))));
const [cells2, cellProofs] = kzg.computeCellsAndKzgProofs(blob);
out('cells_and_proofs', Buffer.concat([...cells2, ...cellProofs].map((c) => Buffer.from(c))));
const half = inputs.recover_indices.split(',').map(Number);
const vekCells = list('cell', 128), vekCellProofs = list('cell_proof', 128);
const [rc, rp] = kzg.recoverCellsAndKzgProofs(half, half.map((i) => vekCells[i]));
out('recovered', Buffer.concat([...rc, ...rp].map((c) => Buffer.from(c))));
const all = Array.from({length: 128}, (_, i) => i);
out('verify_cell_kzg_proof_batch',
    kzg.verifyCellKzgProofBatch(all.map(() => vekCommitment), all, vekCells, vekCellProofs));

time('blob_to_kzg_commitment', () => kzg.blobToKzgCommitment(blob));
time('compute_kzg_proof', () => kzg.computeKzgProof(blob, z));
time('compute_blob_kzg_proof', () => kzg.computeBlobKzgProof(blob, commitment));
time('verify_kzg_proof', () => kzg.verifyKzgProof(vekCommitment, z, vekY, vekProof));
time('verify_blob_kzg_proof', () => kzg.verifyBlobKzgProof(blob, vekCommitment, vekBlobProof));
time('verify_blob_kzg_proof_batch', () => kzg.verifyBlobKzgProofBatch(bBlobs, bCommitments, bProofs), 2e8, 3);
time('compute_cells', () => kzg.computeCells(blob), 2e8, 3);
time('compute_cells_and_kzg_proofs', () => kzg.computeCellsAndKzgProofs(blob), 2e8, 3);
time('recover_cells_and_kzg_proofs', () => kzg.recoverCellsAndKzgProofs(half, half.map((i) => vekCells[i])), 2e8, 3);
time('verify_cell_kzg_proof_batch',
     () => kzg.verifyCellKzgProofBatch(all.map(() => vekCommitment), all, vekCells, vekCellProofs), 2e8, 3);
