import json
import os
import pathlib

import pytest

DATA = pathlib.Path(os.environ.get("VEK_TEST_DATA", pathlib.Path(__file__).parents[1] / "data"))


def load(name):
    return json.loads((DATA / name).read_text())


@pytest.fixture(scope="session")
def bls12():
    import vek
    return vek.Pairing.bls12_381()


@pytest.fixture(scope="session")
def bn254():
    import vek
    return vek.Pairing.bn254()
